// The wide exports, driven only through the loaded library: a text the ANSI
// code page (1252 here) holds is recorded exactly as the narrow export
// records its 1252 bytes; any other text is refused and leaves every log as
// it was.
#include <functional>
#include <string>
#include <vector>

#include "ExportTest.h"
#include "support/HeldFile.h"

using testing_support::CrLf;
using testing_support::FileExists;

namespace {

#ifdef _WIN32
#define WIDE(text) L##text
#else
#define WIDE(text) u##text
#endif
using WideString = std::basic_string<CORLOG_WCHAR>;

// "Café Suite", "C:\Café\naïve.dll" and "Café Laser" in both forms.
const CORLOG_WCHAR kComponentW[] = WIDE("Caf\u00E9 Suite");
const char kComponent[] = "Caf\xE9 Suite";
const CORLOG_WCHAR kPathW[] = WIDE("C:\\Caf\u00E9\\na\u00EFve.dll");
const char kPath[] = "C:\\Caf\xE9\\na\xEFve.dll";
const CORLOG_WCHAR kDriverW[] = WIDE("Caf\u00E9 Laser");
const char kDriver[] = "Caf\xE9 Laser";

// What a call left: its result (a list as its text) and the logs' bytes.
using Outcome = CallOutcome;

std::string Units(const CORLOG_WCHAR* text) {
  std::string units;
  for (; *text != 0; ++text) units += std::to_string(static_cast<unsigned>(*text)) + " ";
  return units;
}

// The narrow text's 1252 bytes as the wide units they stand for (the test
// texts keep to Latin-1, where byte and unit agree).
std::string Units(const char* text) {
  std::string units;
  for (; *text != '\0'; ++text) units += std::to_string(static_cast<unsigned char>(*text)) + " ";
  return units;
}

// Keeps what a list export returned and releases it.
template <typename Char>
void TakeList(Outcome& outcome, Char* list) {
  outcome.listIsNull = list == nullptr;
  if (list != nullptr) outcome.list = Units(list);
  CorLogLibrary::Get().CorLogFree(list);
}

class WideExportTest : public ExportTest {
 protected:
  // A log that the calls have something to do with: the component below
  // "Install" under a brand, one file and one driver.
  void Seed() {
    ASSERT_EQ(lib().AddAnyItem("Install", kComponent, CORLOG_ITEM_COMPONENT, "Corvane"), 1);
    ASSERT_EQ(lib().AddFile(kComponent, "C:\\seed.txt"), 1);
    ASSERT_EQ(lib().AddDriverName(kDriver, "Corvane"), 1);
  }

  Outcome Run(const std::function<void(Outcome&)>& call) {
    return RunOnSeededLogs([this] { Seed(); }, call);
  }
};

// One call of each wide export beside its narrow form with the same text.
struct ExportPair {
  const char* name;
  std::function<void(Outcome&)> wide;
  std::function<void(Outcome&)> narrow;
};

const CorLogLibrary& L() { return CorLogLibrary::Get(); }

std::vector<ExportPair> EveryWideExport() {
  return {
      {"AddFileW", [](Outcome& o) { o.result = L().AddFileW(kComponentW, kPathW); },
       [](Outcome& o) { o.result = L().AddFile(kComponent, kPath); }},
      {"AddDirectoryW", [](Outcome& o) { o.result = L().AddDirectoryW(kComponentW, kPathW); },
       [](Outcome& o) { o.result = L().AddDirectory(kComponent, kPath); }},
      {"AddRegistryW",
       [](Outcome& o) { o.result = L().AddRegistryW(kComponentW, WIDE("HKLM\\Caf\u00E9\\V")); },
       [](Outcome& o) { o.result = L().AddRegistry(kComponent, "HKLM\\Caf\xE9\\V"); }},
      {"AddWholeRegistryKeyW",
       [](Outcome& o) { o.result = L().AddWholeRegistryKeyW(kComponentW, WIDE("HKLM\\Caf\u00E9")); },
       [](Outcome& o) { o.result = L().AddWholeRegistryKey(kComponent, "HKLM\\Caf\xE9"); }},
      {"AddAnyItemW",
       [](Outcome& o) {
         o.result = L().AddAnyItemW(kComponentW, kPathW, CORLOG_ITEM_START_LINK, WIDE("Marqu\u00E9"));
       },
       [](Outcome& o) {
         o.result = L().AddAnyItem(kComponent, kPath, CORLOG_ITEM_START_LINK, "Marqu\xE9");
       }},
      {"AddDriverNameW",
       [](Outcome& o) { o.result = L().AddDriverNameW(WIDE("Na\u00EFve 9"), WIDE("Marqu\u00E9")); },
       [](Outcome& o) { o.result = L().AddDriverName("Na\xEFve 9", "Marqu\xE9"); }},
      {"AddDriverNameExW",
       [](Outcome& o) { o.result = L().AddDriverNameExW(WIDE("Na\u00EFve 9"), WIDE("ZEB"), 1); },
       [](Outcome& o) { o.result = L().AddDriverNameEx("Na\xEFve 9", "ZEB", 1); }},
      {"IsInstalledW", [](Outcome& o) { o.result = L().IsInstalledW(WIDE("CAF\u00E9 suite")); },
       [](Outcome& o) { o.result = L().IsInstalled("CAF\xE9 suite"); }},
      {"GetAllDriverNamesW",
       [](Outcome& o) { TakeList(o, L().GetAllDriverNamesW(WIDE("corvane"))); },
       [](Outcome& o) { TakeList(o, L().GetAllDriverNames("corvane")); }},
      {"GetAllDriverNamesExW",
       [](Outcome& o) { TakeList(o, L().GetAllDriverNamesExW(WIDE("Corvane_ZuzeDU"), 1)); },
       [](Outcome& o) { TakeList(o, L().GetAllDriverNamesEx("Corvane_ZuzeDU", 1)); }},
  };
}

}  // namespace

TEST_F(WideExportTest, A1252PathIsRecordedByteForByteAndReadsBack) {
  ASSERT_EQ(lib().AddAnyItemW(WIDE("Install"), kComponentW, CORLOG_ITEM_COMPONENT, nullptr), 1);
  ASSERT_EQ(lib().AddFileW(kComponentW, kPathW), 1);
  EXPECT_EQ(Usr(), CrLf({"[Install]", "Caf\xE9 Suite=", "", "[Caf\xE9 Suite_Files]",
                         "C:\\Caf\xE9\\na\xEFve.dll=1", ""}));
  // The narrow form of the same path finds the same key.
  ASSERT_EQ(lib().AddDirectory(kComponent, kPath), 1);
  EXPECT_EQ(lib().IsInstalledW(kComponentW), 1);
  EXPECT_EQ(Ulf(), CrLf({"[Install]", "Caf\xE9 Suite=", "", "[Caf\xE9 Suite_Files]",
                         "C:\\Caf\xE9\\na\xEFve.dll=2", ""}));
}

TEST_F(WideExportTest, EachWideExportDoesWhatItsNarrowFormDoesWithTheSameText) {
  for (const ExportPair& pair : EveryWideExport()) {
    SCOPED_TRACE(pair.name);
    Outcome wide = Run([&](Outcome& o) { pair.wide(o); });
    Outcome narrow = Run([&](Outcome& o) { pair.narrow(o); });
    ExpectSameOutcome(wide, narrow);
    // Each did its work: a recording returned 1 and changed the recording
    // log, a query answered from the consolidated log.
    if (std::string(pair.name).compare(0, 3, "Add") == 0) {
      EXPECT_EQ(wide.result, 1);
      EXPECT_FALSE(wide.ulfExists);
    } else {
      EXPECT_TRUE(wide.ulfExists);
      EXPECT_EQ(wide.usr, "");
      EXPECT_FALSE(wide.listIsNull);
    }
  }
}

TEST_F(WideExportTest, TheWideListsAreTheSameListsAsWideText) {
  ASSERT_EQ(lib().AddDriverNameW(WIDE("Plain 100"), WIDE("Corvane")), 1);
  ASSERT_EQ(lib().AddDriverNameW(kDriverW, WIDE("Corvane")), 1);
  ASSERT_EQ(lib().AddDriverNameExW(WIDE("Second \u00C9dition"), WIDE("Corvane"), 1), 1);
  CORLOG_WCHAR* first = lib().GetAllDriverNamesW(WIDE("CORVANE"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(WideString(first), WideString(WIDE("Caf\u00E9 Laser\nPlain 100\n")));
  lib().CorLogFree(first);
  CORLOG_WCHAR* both = lib().GetAllDriverNamesExW(WIDE("Corvane"), 1);
  ASSERT_NE(both, nullptr);
  char* narrow = lib().GetAllDriverNamesEx("Corvane", 1);
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(Units(both), Units(narrow));
  EXPECT_EQ(WideString(both), WideString(WIDE("Caf\u00E9 Laser\nPlain 100\nSecond \u00C9dition\n")));
  lib().CorLogFree(both);
  lib().CorLogFree(narrow);
  // A brand without drivers: an empty text, not null.
  CORLOG_WCHAR* none = lib().GetAllDriverNamesExW(WIDE("ZEB"), 1);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none[0], 0);
  lib().CorLogFree(none);
}

TEST_F(WideExportTest, ATextTheCodePageCannotHoldIsRefusedAndLeavesTheLogsAsTheyWere) {
  const CorLogLibrary& l = lib();
  // Each text argument of each wide export, given a text that 1252 lacks.
  struct Argument {
    const char* name;
    std::function<void(Outcome&, const CORLOG_WCHAR*)> call;
  };
  const std::vector<Argument> arguments = {
      {"AddFileW component", [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.AddFileW(t, kPathW); }},
      {"AddFileW item", [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.AddFileW(kComponentW, t); }},
      {"AddDirectoryW item",
       [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.AddDirectoryW(kComponentW, t); }},
      {"AddRegistryW component",
       [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.AddRegistryW(t, WIDE("HKLM\\A")); }},
      {"AddWholeRegistryKeyW item",
       [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.AddWholeRegistryKeyW(kComponentW, t); }},
      {"AddAnyItemW component",
       [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.AddAnyItemW(t, kPathW, 1, nullptr); }},
      {"AddAnyItemW item",
       [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.AddAnyItemW(kComponentW, t, 1, nullptr); }},
      {"AddAnyItemW brand",
       [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.AddAnyItemW(kComponentW, kPathW, 1, t); }},
      {"AddDriverNameW driverName",
       [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.AddDriverNameW(t, nullptr); }},
      {"AddDriverNameW brand",
       [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.AddDriverNameW(kDriverW, t); }},
      {"AddDriverNameExW driverName",
       [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.AddDriverNameExW(t, nullptr, 1); }},
      {"AddDriverNameExW brand",
       [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.AddDriverNameExW(kDriverW, t, 1); }},
      {"IsInstalledW component",
       [&](Outcome& o, const CORLOG_WCHAR* t) { o.result = l.IsInstalledW(t); }},
      {"GetAllDriverNamesW brand",
       [&](Outcome& o, const CORLOG_WCHAR* t) { TakeList(o, l.GetAllDriverNamesW(t)); }},
      {"GetAllDriverNamesExW brand",
       [&](Outcome& o, const CORLOG_WCHAR* t) { TakeList(o, l.GetAllDriverNamesExW(t, 1)); }},
  };
  // The CJK path of the report; letters that a best-fit conversion would
  // turn into "A" and "-"; a character beyond 16 bits; half of one.
  const std::vector<WideString> refused = {
      WIDE("C:\\Caf\u00E9\\\u65E5\u672C\\Core\\fncore.dll"),
      WIDE("C:\\\u0100rvik.dll"),
      WIDE("C:\\a\u2212b.dll"),
      WIDE("C:\\\U0001F600.dll"),
      WideString(WIDE("C:\\")) + static_cast<CORLOG_WCHAR>(0xD800) + WIDE(".dll"),
  };
  Outcome untouched = Run([](Outcome&) {});
  for (const Argument& argument : arguments) {
    for (const WideString& text : refused) {
      SCOPED_TRACE(std::string(argument.name) + " with " + Units(text.c_str()));
      Outcome o = Run([&](Outcome& out) { argument.call(out, text.c_str()); });
      if (std::string(argument.name).compare(0, 3, "Get") == 0)
        EXPECT_TRUE(o.listIsNull);
      else
        EXPECT_EQ(o.result, 0);
      EXPECT_EQ(o.usr, untouched.usr);
      EXPECT_FALSE(o.ulfExists);  // not consolidated either
    }
  }
  // On an empty machine a refusal creates no log at all.
  RemoveLogs();
  EXPECT_EQ(lib().AddFileW(kComponentW, refused[0].c_str()), 0);
  EXPECT_FALSE(FileExists(UsrPath()));
}

TEST_F(WideExportTest, NullAndStringNumbersReadAsInTheNarrowExports) {
#ifndef _WIN32
  standin::SetStringResource(101, "Printer");
  standin::SetStringResource(104, "C:\\Caf\xE9\\na\xEFve.dll");
#endif
  ASSERT_EQ(lib().AddFileW(CorLogLibrary::StringNumberW(101), CorLogLibrary::StringNumberW(104)), 1);
  ASSERT_EQ(lib().AddFileW(nullptr, WIDE("C:\\x.dll")), 1);
  // 999 names no string: the empty text, recorded like any other.
  ASSERT_EQ(lib().AddFileW(CorLogLibrary::StringNumberW(999), WIDE("C:\\y.dll")), 1);
  ASSERT_EQ(lib().AddDriverNameW(WIDE("Laser"), nullptr), 1);
  EXPECT_EQ(Usr(), CrLf({"[Printer_Files]", "C:\\Caf\xE9\\na\xEFve.dll=1", "", "[_Files]", "C:\\x.dll=1",
                         "C:\\y.dll=1", "", "[DriverList_Special]", "Laser=1", ""}));
  CORLOG_WCHAR* unbranded = lib().GetAllDriverNamesW(nullptr);
  ASSERT_NE(unbranded, nullptr);
  EXPECT_EQ(WideString(unbranded), WideString(WIDE("Laser\n")));
  lib().CorLogFree(unbranded);
#ifdef _WIN32
  // The table holds UTF-16; a string that 1252 cannot hold is refused as a
  // text given directly would be, not recorded with "?" in its place.
  const std::string before = Usr();
  EXPECT_EQ(lib().AddFileW(CorLogLibrary::StringNumberW(101), CorLogLibrary::StringNumberW(103)), 0);
  EXPECT_EQ(Usr(), before);
#else
  standin::ClearStringResources();
#endif
}

TEST_F(WideExportTest, AWideListIsNullWhenTheLogCannotBeRead) {
  ASSERT_EQ(lib().AddDriverNameW(kDriverW, nullptr), 1);
  const std::string before = Usr();
  {
    testing_support::HeldFile holder(UsrPath(), testing_support::HeldFile::kInUse);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(lib().GetAllDriverNamesW(nullptr), nullptr);
    EXPECT_EQ(lib().IsInstalledW(kComponentW), 0);
  }
  EXPECT_EQ(Usr(), before);
  EXPECT_FALSE(FileExists(UlfPath()));
}
