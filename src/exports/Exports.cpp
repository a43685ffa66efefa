// The exported functions of CorLog.dll. Every export reads its text
// arguments first (TextArgument: the only place where a pointer may hold a
// string number), then runs its work; nothing is ever thrown across the
// boundary: any failure inside gives the failure result.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "CorLog.h"
#include "common/CStdString.h"
#include "common/WideText.h"
#include "diag/DebugLog.h"
#include "exports/Brand.h"
#include "exports/Queries.h"
#include "exports/RecordingCycle.h"
#include "exports/TextArgument.h"
#include "exports/Version.h"
#include "log/UninstallLog.h"
#include "winapi/WinApi.h"

namespace {

const int kDllVersion = CORLOG_VERSION_MAJOR;

template <typename Work>
int Guarded(Work work) {
  try {
    return work();
  } catch (...) {
    return 0;
  }
}

// The work of the exports on texts already read. The narrow exports and
// their wide forms both come here, so that the two can differ only in how
// they read their texts.
int RecordFixed(int32_t type, const CStdString& component, const CStdString& item) {
  return RecordingCycle::RecordItem(type, component, item, CStdString()).ExportValue();
}

int RecordAny(const CStdString& component, const CStdString& item, int itemType, const CStdString& brand) {
  return RecordingCycle::RecordAnyItem(component, item, itemType, brand).ExportValue();
}

int RecordDriver(const CStdString& driverName, const CStdString& brand, int listSelector) {
  return RecordingCycle::RecordDriverName(driverName, brand, listSelector).ExportValue();
}

// False when there is no answer: a log that is there but could not be read
// is no empty list (its line is written).
bool DriverNames(const CStdString& brand, int listSelector, CStdString* names) {
  Consolidation::Outcome outcome{};
  *names = Queries::DriverNames(brand, listSelector, &outcome);
  return outcome.Answered();
}

// A copy the caller releases with CorLogFree (the C run-time's free). The
// texts hold no NUL, so the copy of the known length is the text itself; a
// copy of a text of unknown length would measure it first.
template <typename Char>
Char* CallersCopy(const std::basic_string<Char>& text) {
  Char* copy = static_cast<Char*>(std::malloc((text.size() + 1) * sizeof(Char)));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(Char));
  return copy;
}

// The header names the platform's own UTF-16 unit, so the texts pass as they are.
static_assert(std::is_same<CORLOG_WCHAR, WCHAR>::value && sizeof(WCHAR) == 2, "the wide exports take UTF-16 units");

// Reads a text argument of a wide export. A text that the ANSI code page
// cannot hold is one diagnostic line (the export, the argument by its name
// and the character), and the export does nothing: a "?" or a best-fit
// neighbour in the log would name another file than the one installed.
bool Narrow(const char* exportName, const char* argument, const CORLOG_WCHAR* text, const char* notDone,
            CStdString* ansi) {
  uint32_t refused = 0;
  if (WideText::ToAnsi(TextArgument::ReadWide(text), ansi, &refused)) return true;
  DebugLog::Message() << exportName << ": " << argument << " holds the character "
                      << WideText::CharacterName(refused) << ", which the ANSI code page " << WideText::CodePage()
                      << " cannot hold; " << notDone << std::endl;
  return false;
}

const char kNotRecorded[] = "nothing was recorded";
const char kNotAsked[] = "the log was not consolidated and no answer is given";

int RecordFixedW(const char* exportName, int32_t type, const CORLOG_WCHAR* component, const CORLOG_WCHAR* item) {
  return Guarded([&] {
    CStdString c, i;
    if (!Narrow(exportName, "component", component, kNotRecorded, &c) ||
        !Narrow(exportName, "item", item, kNotRecorded, &i))
      return 0;
    return RecordFixed(type, c, i);
  });
}

int RecordDriverW(const char* exportName, const CORLOG_WCHAR* driverName, const CORLOG_WCHAR* brand,
                  int listSelector) {
  return Guarded([&] {
    CStdString name, b;
    if (!Narrow(exportName, "driverName", driverName, kNotRecorded, &name) ||
        !Narrow(exportName, "brand", brand, kNotRecorded, &b))
      return 0;
    return RecordDriver(name, b, listSelector);
  });
}

CORLOG_WCHAR* DriverNamesW(const char* exportName, const CORLOG_WCHAR* brand, int listSelector) {
  try {
    CStdString b, names;
    std::basic_string<WCHAR> wide;
    if (!Narrow(exportName, "brand", brand, kNotAsked, &b) || !DriverNames(b, listSelector, &names))
      return nullptr;
    DWORD error = ERROR_SUCCESS;
    if (!WideText::FromAnsi(names, &wide, &error)) {
      DebugLog::Message() << exportName << ": the list could not be converted to wide text (error " << error
                          << "); no answer is given" << std::endl;
      return nullptr;
    }
    return CallersCopy(wide);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

extern "C" {

int CORLOG_CALL AddFile(const char* component, const char* item) {
  return Guarded(
      [&] { return RecordFixed(UninstallLog::ItemFile, TextArgument::Read(component), TextArgument::Read(item)); });
}

int CORLOG_CALL AddDirectory(const char* component, const char* item) {
  return Guarded([&] {
    return RecordFixed(UninstallLog::ItemDirectory, TextArgument::Read(component), TextArgument::Read(item));
  });
}

int CORLOG_CALL AddRegistry(const char* component, const char* item) {
  return Guarded([&] {
    return RecordFixed(UninstallLog::ItemRegistry, TextArgument::Read(component), TextArgument::Read(item));
  });
}

int CORLOG_CALL AddWholeRegistryKey(const char* component, const char* item) {
  return Guarded([&] {
    return RecordFixed(UninstallLog::ItemWholeRegistryKey, TextArgument::Read(component), TextArgument::Read(item));
  });
}

int CORLOG_CALL AddAnyItem(const char* component, const char* item, int itemType, const char* brand) {
  return Guarded([&] {
    return RecordAny(TextArgument::Read(component), TextArgument::Read(item), itemType, TextArgument::Read(brand));
  });
}

int CORLOG_CALL AddDriverNameEx(const char* driverName, const char* brand, int listSelector) {
  return Guarded(
      [&] { return RecordDriver(TextArgument::Read(driverName), TextArgument::Read(brand), listSelector); });
}

int CORLOG_CALL AddDriverName(const char* driverName, const char* brand) {
  return AddDriverNameEx(driverName, brand, 0);
}

char* CORLOG_CALL GetAllDriverNamesEx(const char* brand, int listSelector) {
  try {
    // The list is written straight into the block the caller releases with
    // CorLogFree; a block that could not be had is no answer.
    return Queries::DriverNames(TextArgument::Read(brand), listSelector,
                                [](size_t size) { return static_cast<char*>(std::malloc(size + 1)); });
  } catch (...) {
    return nullptr;
  }
}

char* CORLOG_CALL GetAllDriverNames(const char* brand) { return GetAllDriverNamesEx(brand, 0); }

int CORLOG_CALL IsInstalled(const char* component) {
  // 0 also when no log could be read.
  return Guarded([&] { return Queries::IsInstalled(TextArgument::Read(component).c_str()) ? 1 : 0; });
}

int CORLOG_CALL AddFileW(const CORLOG_WCHAR* component, const CORLOG_WCHAR* item) {
  return RecordFixedW("AddFileW", UninstallLog::ItemFile, component, item);
}

int CORLOG_CALL AddDirectoryW(const CORLOG_WCHAR* component, const CORLOG_WCHAR* item) {
  return RecordFixedW("AddDirectoryW", UninstallLog::ItemDirectory, component, item);
}

int CORLOG_CALL AddRegistryW(const CORLOG_WCHAR* component, const CORLOG_WCHAR* item) {
  return RecordFixedW("AddRegistryW", UninstallLog::ItemRegistry, component, item);
}

int CORLOG_CALL AddWholeRegistryKeyW(const CORLOG_WCHAR* component, const CORLOG_WCHAR* item) {
  return RecordFixedW("AddWholeRegistryKeyW", UninstallLog::ItemWholeRegistryKey, component, item);
}

int CORLOG_CALL AddAnyItemW(const CORLOG_WCHAR* component, const CORLOG_WCHAR* item, int itemType,
                            const CORLOG_WCHAR* brand) {
  return Guarded([&] {
    CStdString c, i, b;
    if (!Narrow("AddAnyItemW", "component", component, kNotRecorded, &c) ||
        !Narrow("AddAnyItemW", "item", item, kNotRecorded, &i) ||
        !Narrow("AddAnyItemW", "brand", brand, kNotRecorded, &b))
      return 0;
    return RecordAny(c, i, itemType, b);
  });
}

int CORLOG_CALL AddDriverNameW(const CORLOG_WCHAR* driverName, const CORLOG_WCHAR* brand) {
  return RecordDriverW("AddDriverNameW", driverName, brand, 0);
}

int CORLOG_CALL AddDriverNameExW(const CORLOG_WCHAR* driverName, const CORLOG_WCHAR* brand, int listSelector) {
  return RecordDriverW("AddDriverNameExW", driverName, brand, listSelector);
}

CORLOG_WCHAR* CORLOG_CALL GetAllDriverNamesW(const CORLOG_WCHAR* brand) {
  return DriverNamesW("GetAllDriverNamesW", brand, 0);
}

CORLOG_WCHAR* CORLOG_CALL GetAllDriverNamesExW(const CORLOG_WCHAR* brand, int listSelector) {
  return DriverNamesW("GetAllDriverNamesExW", brand, listSelector);
}

int CORLOG_CALL IsInstalledW(const CORLOG_WCHAR* component) {
  return Guarded([&] {
    CStdString c;
    if (!Narrow("IsInstalledW", "component", component, kNotAsked, &c)) return 0;
    return Queries::IsInstalled(c.c_str()) ? 1 : 0;
  });
}

void CORLOG_CALL CorLogFree(void* text) { std::free(text); }

int CORLOG_CALL GetDllVersion(void) { return kDllVersion; }

const char* CORLOG_CALL GetLogFile(void) {
  static const char kEmpty[] = "";
  return kEmpty;
}

void CORLOG_CALL SetLogFile(const char*) {}

// One function behind four export names (see the .def file and the export map).
int CORLOG_CALL CorLogDoNothing(void) { return 0; }

#ifndef _WIN32
int DetectLogFile(void) __attribute__((alias("CorLogDoNothing")));
int FindLogFile(void) __attribute__((alias("CorLogDoNothing")));
int GetItemStatus(void) __attribute__((alias("CorLogDoNothing")));
int SetItemStatus(void) __attribute__((alias("CorLogDoNothing")));
#endif

}  // extern "C"

#ifdef _WIN32
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
#endif
