// The exported functions of CorLog.dll. Every export converts its text
// arguments first, then runs its work; nothing is ever thrown across the
// boundary: any failure inside gives the failure result.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CorLog.h"
#include "common/CStdString.h"
#include "exports/Brand.h"
#include "exports/Queries.h"
#include "exports/RecordingCycle.h"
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

int RecordFixed(int32_t type, const char* component, const char* item) {
  return Guarded([&] {
    CStdString c(component);
    CStdString i(item);
    return RecordingCycle::RecordItem(type, c, i, CStdString()).ExportValue();
  });
}

}  // namespace

extern "C" {

int CORLOG_CALL AddFile(const char* component, const char* item) {
  return RecordFixed(UninstallLog::ItemFile, component, item);
}

int CORLOG_CALL AddDirectory(const char* component, const char* item) {
  return RecordFixed(UninstallLog::ItemDirectory, component, item);
}

int CORLOG_CALL AddRegistry(const char* component, const char* item) {
  return RecordFixed(UninstallLog::ItemRegistry, component, item);
}

int CORLOG_CALL AddWholeRegistryKey(const char* component, const char* item) {
  return RecordFixed(UninstallLog::ItemWholeRegistryKey, component, item);
}

int CORLOG_CALL AddAnyItem(const char* component, const char* item, int itemType, const char* brand) {
  return Guarded([&] {
    CStdString c(component);
    CStdString i(item);
    CStdString b(brand);
    return RecordingCycle::RecordAnyItem(c, i, itemType, b).ExportValue();
  });
}

int CORLOG_CALL AddDriverNameEx(const char* driverName, const char* brand, int listSelector) {
  return Guarded([&] {
    CStdString name(driverName);
    CStdString b(brand);
    return RecordingCycle::RecordDriverName(name, b, listSelector).ExportValue();
  });
}

int CORLOG_CALL AddDriverName(const char* driverName, const char* brand) {
  return AddDriverNameEx(driverName, brand, 0);
}

char* CORLOG_CALL GetAllDriverNamesEx(const char* brand, int listSelector) {
  try {
    CStdString b(brand);
    // The names hold no NUL, so the copy of the known length is the text
    // itself; a copy of a text of unknown length measures it first.
    Consolidation::Outcome outcome{};
    const CStdString names = Queries::DriverNames(b, listSelector, &outcome);
    // A log that is there but could not be read is no empty list: no list is
    // the answer (its line is written).
    if (!outcome.Answered()) return nullptr;
    char* copy = static_cast<char*>(std::malloc(names.size() + 1));
    if (copy != nullptr) std::memcpy(copy, names.c_str(), names.size() + 1);
    return copy;
  } catch (...) {
    return nullptr;
  }
}

char* CORLOG_CALL GetAllDriverNames(const char* brand) { return GetAllDriverNamesEx(brand, 0); }

int CORLOG_CALL IsInstalled(const char* component) {
  return Guarded([&] { return Queries::IsInstalled(component) ? 1 : 0; });  // 0 also when no log could be read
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
