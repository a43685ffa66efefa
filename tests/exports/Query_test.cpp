// The queries through the loaded library: they consolidate the recording log
// and the legacy log into "CorFiles.ulf" and answer from the result.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ExportTest.h"
#include "common/CStdString.h"
#include "support/ChildProcess.h"
#include "support/DriverListCases.h"
#include "support/HeldFile.h"
#include "support/RegistryValues.h"
#include "support/StackThread.h"

using testing_support::ChildProcess;
using testing_support::CrLf;
using testing_support::FileExists;
using testing_support::RegistrySeed;
using testing_support::WaitForFile;

namespace {

const char kLegacyKey[] = "Software\\Corvane\\UnstLog";
const auto Text = RegistrySeed::Text;

// The legacy log has two halves, this file and the registry key above. A query merges both, and
// some tests need one half to stay behind while the other goes.
std::string LegacyFilePath() { return testing_support::SystemDirectory() + "\\Corfiles.log"; }

// ASCII text as a UTF-16 little-endian file with its byte-order mark.
std::string Wide(const std::string& ascii) {
  std::string bytes("\xFF\xFE", 2);
  for (char c : ascii) {
    bytes += c;
    // The zero high byte is right for ASCII only: "A" becomes the bytes 41 00.
    bytes += '\0';
  }
  return bytes;
}

bool LegacyKeyExists() { return testing_support::KeyExists(HKEY_LOCAL_MACHINE, kLegacyKey); }

// True when a deletion of the path is scheduled for the next start.
bool HasDeletion(const std::string& path) {
  // Paths are compared without regard to case, as Windows does, so a deletion scheduled under
  // another spelling is found as well.
  for (const std::string& deletion : testing_support::DelayedDeletions())
    if (CStdString(deletion).EqualsNoCase(path)) return true;
  return false;
}

class QueryTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    // What a test before this one, or a crashed run, may have left; what a
    // test seeds goes with its seed.
    testing_support::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLegacyKey);
  }

  // The subkey of the legacy key holds the values.
  ::testing::AssertionResult SeedLegacy(const std::string& subkey, const std::vector<RegistrySeed::Value>& values) {
    return Seed().Holds(HKEY_LOCAL_MACHINE, std::string(kLegacyKey) + "\\" + subkey, values);
  }

  // Returns the list as a copy, so that callers have nothing to free. The buffer comes from the
  // library and has to go back through its own CorLogFree. A null answer is reported as a failure
  // and becomes "", and CorLogFree accepts the null.
  std::string Drivers(const char* brand, int selector = 0) {
    char* text = lib().GetAllDriverNamesEx(brand, selector);
    // EXPECT and not ASSERT: the function returns a string, and ASSERT works only where a plain
    // return is allowed.
    EXPECT_NE(text, nullptr);
    std::string result = text != nullptr ? text : "";
    lib().CorLogFree(text);
    return result;
  }
};

}  // namespace

// Driver names are keys compared without case, so "B" joins the earlier "b" and the first spelling
// stays. "Generic" and "OEM" name the same list. "Z" is recorded under the full "Corvane_ZuzeDU"
// and found under the short "corvane". A known brand without drivers gives an empty text, not
// null.
TEST_F(QueryTest, DriversComeSortedOncePerBrand) {
  for (const char* name : {"b", "A", "c", "B"}) ASSERT_EQ(lib().AddDriverName(name, "OEM"), 1);
  ASSERT_EQ(lib().AddDriverName("Z", "Corvane_ZuzeDU"), 1);
  EXPECT_EQ(Drivers("OEM"), "A\nb\nc\n");
  EXPECT_EQ(Drivers("Generic"), "A\nb\nc\n");
  EXPECT_EQ(Drivers("corvane"), "Z\n");
  EXPECT_EQ(Drivers("ZEB"), "");
  // The export without a selector gives the list that selector 0 gives.
  char* plain = lib().GetAllDriverNames("OEM");
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain, "A\nb\nc\n");
  lib().CorLogFree(plain);
}

TEST_F(QueryTest, DriversSortByTheCaseInsensitiveSignedByteOrder) {
  // Only A to Z are lowered, and bytes compare as signed values: "_" (0x5F)
  // comes before the lowered letters, an 8-bit byte before everything.
  for (const char* name : {"b", "_z", "A", "\xE9" "clair"}) ASSERT_EQ(lib().AddDriverName(name, "ZEB"), 1);
  // As signed bytes 0xE9 is -23, "_" is 95, "a" is 97 and "b" is 98, which gives this order.
  // Unlowered, "A" (65) would come before "_". The literal is split after \xE9 because the "c"
  // that follows is a hex digit and would be taken into the escape.
  EXPECT_EQ(Drivers("ZEB"), "\xE9" "clair\n_z\nA\nb\n");
}

// "X" goes into the first list, "x" and "New Only" into the second. With selector 1 both lists are
// joined: the two spellings of X become one line, in the spelling of the first list, and the
// result is sorted as a whole.
TEST_F(QueryTest, SecondListJoinsOnlyWithSelectorOne) {
  ASSERT_EQ(lib().AddDriverNameEx("X", "ZEB", 0), 1);
  ASSERT_EQ(lib().AddDriverNameEx("x", "ZEB", 1), 1);
  ASSERT_EQ(lib().AddDriverNameEx("New Only", "ZEB", 1), 1);
  EXPECT_EQ(Drivers("ZEB", 1), "New Only\nX\n");
  EXPECT_EQ(Drivers("ZEB", 0), "X\n");
  // Only 1 selects the join. Another number such as 2 answers like 0.
  EXPECT_EQ(Drivers("ZEB", 2), "X\n");
}

// A null brand and an empty one mean the same when recording and when asking.
TEST_F(QueryTest, DriversWithoutBrandStayListedForTheEmptyBrand) {
  ASSERT_EQ(lib().AddDriverName("Plain Driver", nullptr), 1);
  ASSERT_EQ(lib().AddDriverName("Other", ""), 1);
  EXPECT_EQ(Drivers(nullptr), "Other\nPlain Driver\n");
  EXPECT_EQ(Drivers(""), "Other\nPlain Driver\n");  // still there after the first consolidation
  // A brand without a list of its own gets nothing. It does not fall back to the drivers recorded
  // without a brand.
  EXPECT_EQ(Drivers("1"), "");
}

// Each brand keeps its own driver lists: "Shared" is refused as a driver
// name, and a list whose "_Special" section holds "Shared=1" (a converted
// legacy log may) is not taken as the list of every brand.
TEST_F(QueryTest, TheDriverListsStayPerBrandWhateverTheyHold) {
  ASSERT_EQ(lib().AddDriverName("Laser A", "Corvane"), 1);
  EXPECT_EQ(lib().AddDriverName("Shared", ""), 0);
  ASSERT_EQ(lib().AddDriverName("Laser B", "Corvane"), 1);
  EXPECT_EQ(Drivers("Corvane"), "Laser A\nLaser B\n");
  EXPECT_EQ(Drivers(""), "");

  RemoveLogs();
  ASSERT_TRUE(testing_support::WriteBytes(
      UsrPath(), CrLf({"[DriverList_Special]", "Shared=1", "Plain=1", "", "[DriverList_Special,Corvane_ZuzeDU]",
                       "Laser A=1", "", "[DriverListNew_Special]", "Shared=1", "",
                       "[DriverListNew_Special,Corvane_ZuzeDU]", "New A=1", ""})));
  ASSERT_EQ(lib().AddDriverNameEx("Laser B", "Corvane", 0), 1);
  ASSERT_EQ(lib().AddDriverNameEx("New B", "Corvane", 1), 1);
  ASSERT_EQ(lib().AddDriverNameEx("Laser C", "", 0), 1);
  EXPECT_EQ(Usr(), CrLf({"[DriverList_Special]", "Shared=1", "Plain=1", "Laser C=1", "",
                         "[DriverList_Special,Corvane_ZuzeDU]", "Laser A=1", "Laser B=1", "",
                         "[DriverListNew_Special]", "Shared=1", "", "[DriverListNew_Special,Corvane_ZuzeDU]",
                         "New A=1", "New B=1", ""}));
  EXPECT_EQ(Drivers("Corvane", 1), "Laser A\nLaser B\nNew A\nNew B\n");
  EXPECT_EQ(Drivers("Corvane", 0), "Laser A\nLaser B\n");
}

// Every shape of the lists a consolidated log may hold, through the narrow
// export (written straight into the caller's block when one list is in
// order) and the wide one (through a string), against the text made without
// the library.
TEST_F(QueryTest, DriverListsOfEveryShapeComeSortedOnceEach) {
  auto widened = [](const std::string& ansi) {
    std::basic_string<WCHAR> wide(ansi.size(), 0);
    const int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0],
                                          static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(units));
    return wide;
  };
  for (const testing_support::DriverListCase& c : testing_support::DriverListCases()) {
    std::vector<std::string> lines;
    auto section = [&](const char* name, const testing_support::DriverList& keys) {
      if (!keys) return;
      lines.push_back(std::string("[") + name + "]");
      for (const std::string& key : *keys) lines.push_back(key + "=1");
      lines.push_back("");
    };
    section("DriverList_Special", c.first);
    section("DriverListNew_Special", c.second);
    RemoveLogs();
    ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), CrLf(lines))) << c.name;
    for (int selector : {0, 1}) {
      SCOPED_TRACE(c.name + ", list selector " + std::to_string(selector));
      const std::string expected = testing_support::ExpectedDriverNames(c, selector == 1);
      EXPECT_EQ(Drivers(nullptr, selector), expected);
      CORLOG_WCHAR* wide = lib().GetAllDriverNamesExW(nullptr, selector);
      ASSERT_NE(wide, nullptr);
      EXPECT_TRUE(std::basic_string<WCHAR>(wide) == widened(expected));
      lib().CorLogFree(wide);
    }
    EXPECT_EQ(Ulf(), CrLf(lines)) << "the log is left as it was";
  }
}

TEST_F(QueryTest, AQueryConsolidatesEvenWhenItFindsNothing) {
  ASSERT_EQ(lib().AddFile("Printer", "C:\\a.dll"), 1);
  // No driver is recorded, so the answer is empty, yet the file entry has to move: the recording
  // log is gone and its content stands in the consolidated log.
  EXPECT_EQ(Drivers("Corvane"), "");
  EXPECT_FALSE(FileExists(UsrPath()));
  EXPECT_EQ(Ulf(), CrLf({"[Printer_Files]", "C:\\a.dll=1", ""}));
  // The next recording starts a new recording log with just its item.
  ASSERT_EQ(lib().AddFile("Printer", "C:\\b.dll"), 1);
  EXPECT_EQ(Usr(), CrLf({"[Printer_Files]", "C:\\b.dll=1", ""}));
}

// Keys and sections meet without regard to case. "c:\A.DLL" is recorded as a directory, value 2,
// but "C:\a.dll=1" is already there and keeps both its spelling and its value. New keys go behind
// the old ones of their section, and new sections behind the old sections.
TEST_F(QueryTest, RecordingLogMergesIntoTheConsolidatedLog) {
  ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), CrLf({"[Printer_Files]", "C:\\a.dll=1", ""})));
  ASSERT_EQ(lib().AddDirectory("Printer", "c:\\A.DLL"), 1);  // the consolidated value wins
  ASSERT_EQ(lib().AddFile("Printer", "C:\\b.dll"), 1);
  ASSERT_EQ(lib().AddRegistry("Printer", "HKLM\\Software\\Sample"), 1);
  // The answer is 0 although files are recorded: a component counts as installed when links lead
  // to it from [Install], and here there is no such link.
  EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  EXPECT_FALSE(FileExists(UsrPath()));
  EXPECT_EQ(Ulf(), CrLf({"[Printer_Files]", "C:\\a.dll=1", "C:\\b.dll=1", "", "[Printer_Reg]",
                         "HKLM\\Software\\Sample=1", ""}));
}

// The recorded entry arrives from a narrow log and is written out as UTF-16, because the
// consolidated log was read as UTF-16. Mixed encodings within one file could not be read back.
TEST_F(QueryTest, TheConsolidatedLogKeepsTheEncodingItWasReadIn) {
  auto utf16 = [](const std::string& text) {
    std::string bytes("\xFF\xFE", 2);
    for (char c : text) {
      bytes += c;
      bytes += '\0';
    }
    return bytes;
  };
  ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), utf16(CrLf({"[Old_Files]", "C:\\old.dll=1", ""}))));
  ASSERT_EQ(lib().AddFile("New", "C:\\new.dll"), 1);
  EXPECT_EQ(lib().IsInstalled("New"), 0);
  EXPECT_EQ(Ulf(), utf16(CrLf({"[Old_Files]", "C:\\old.dll=1", "", "[New_Files]", "C:\\new.dll=1", ""})));
  EXPECT_FALSE(FileExists(UsrPath()));
}

// With no source at all the query still saves, so the consolidated log exists afterwards with zero
// bytes.
TEST_F(QueryTest, ConsolidationOnAnEmptyMachineWritesAnEmptyLog) {
  EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  EXPECT_TRUE(FileExists(UlfPath()));
  EXPECT_EQ(Ulf(), "");
  EXPECT_FALSE(FileExists(UsrPath()));
}

TEST_F(QueryTest, RecordedComponentIsInstalledAfterTheQuery) {
  // Type 0 records a link: "Printer" becomes a key in [Install], the root from which installed
  // components are found.
  ASSERT_EQ(lib().AddAnyItem("Install", "Printer", 0, nullptr), 1);
  EXPECT_EQ(lib().IsInstalled("printer"), 1);
  EXPECT_EQ(lib().IsInstalled("Printer"), 1);  // and still after a second consolidation
  EXPECT_EQ(lib().IsInstalled("Nothing"), 0);
  // The root is where the search begins and is not a component itself. A null name is likewise
  // answered with 0.
  EXPECT_EQ(lib().IsInstalled("Install"), 0);
  EXPECT_EQ(lib().IsInstalled(nullptr), 0);
}

// Builds a tree with branded links and a loop. [Install] leads to Printer and Tray, [Printer] to
// Port Monitor, and [Port Monitor] back to Printer. A search has to notice sections it has already
// visited, or it would not end.
TEST_F(QueryTest, InstalledStateAcrossBrandsAndCycles) {
  ASSERT_EQ(lib().AddAnyItem("Install", "Printer", 0, "Corvane"), 1);
  ASSERT_EQ(lib().AddAnyItem("Printer", "Status Monitor", 0, "Corvane"), 1);   // only in Printer,Corvane_ZuzeDU
  ASSERT_EQ(lib().AddAnyItem("Install", "Tray,Corvane_ZuzeDU", 0, nullptr), 1);  // branded child in the root
  ASSERT_EQ(lib().AddAnyItem("Printer", "Port Monitor", 0, nullptr), 1);
  ASSERT_EQ(lib().AddAnyItem("Port Monitor", "Printer", 0, nullptr), 1);  // a cycle
  EXPECT_EQ(lib().IsInstalled("Printer"), 1);
  EXPECT_EQ(lib().IsInstalled("Port Monitor"), 1);
  // The child was recorded as "Tray,Corvane_ZuzeDU", so the brand behind the comma does not count
  // when names are compared.
  EXPECT_EQ(lib().IsInstalled("Tray"), 1);
  // The link to Status Monitor stands in the branded section, which the path through the plain
  // [Printer] does not reach. A 0 also means that the search went through the loop and ended.
  EXPECT_EQ(lib().IsInstalled("Status Monitor"), 0);
}

TEST_F(QueryTest, LegacyLogIsConvertedMergedAndDeleted) {
  ASSERT_TRUE(SeedLegacy("Install", {Text("Printer", "1"), Text("Legacy Tool", "1")}));
  ASSERT_TRUE(SeedLegacy("Legacy Tool_Files", {Text("C:\\Legacy\\tool.exe", "1")}));
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFilePath(), CrLf({"[DriverList_Special]", "Model 1=Generic",
                                                                  "Model 2=ZEB", ""})));
  EXPECT_EQ(lib().IsInstalled("Legacy Tool"), 1);
  EXPECT_EQ(lib().IsInstalled("Printer"), 0);  // the legacy "Printer" link is dropped
  EXPECT_FALSE(LegacyKeyExists());
  EXPECT_FALSE(FileExists(LegacyFilePath()));
  EXPECT_EQ(Drivers("OEM"), "Model 1\n");
  EXPECT_EQ(Drivers("ZEB"), "Model 2\n");
  const std::string ulf = Ulf();
  EXPECT_NE(ulf.find("[Legacy Tool_Files]\r\nC:\\Legacy\\tool.exe=1\r\n"), std::string::npos);
  EXPECT_NE(ulf.find("[Legacy Tool_Special]\r\nShared=1\r\nInstalledBy=\r\n"), std::string::npos);
}

// A legacy value too long to be read is not lost: the values around it are
// merged, the legacy file goes, and the legacy key stays for whoever can read
// it; the next query merges the same again and changes nothing.
TEST_F(QueryTest, ALegacyKeyWithAValueThatCannotBeReadIsKept) {
  ASSERT_TRUE(SeedLegacy("Install", {Text("Legacy Tool", "1")}));
  ASSERT_TRUE(SeedLegacy("Legacy Tool_Files", {Text("C:\\Legacy\\a.exe", "1"),
                                               Text("C:\\Legacy\\b.exe", std::string(2000, 'x')),
                                               Text("C:\\Legacy\\c.exe", "1")}));
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFilePath(), CrLf({"[File_Files]", "C:\\file.dll=1", ""})));
  EXPECT_EQ(lib().IsInstalled("Legacy Tool"), 1);
  EXPECT_TRUE(LegacyKeyExists());
  EXPECT_FALSE(FileExists(LegacyFilePath()));
  const std::string ulf = Ulf();
  for (const char* item : {"C:\\Legacy\\a.exe=1", "C:\\Legacy\\c.exe=1", "C:\\file.dll=1"})
    EXPECT_NE(ulf.find(item), std::string::npos) << item;
  EXPECT_EQ(ulf.find("b.exe"), std::string::npos);

  EXPECT_EQ(lib().IsInstalled("Legacy Tool"), 1);
  EXPECT_EQ(Ulf(), ulf);
  EXPECT_TRUE(LegacyKeyExists());
}

// Legacy values the log cannot store are not lost: the others are merged,
// and the value stays where it was, in the legacy key, which the query keeps.
// A legacy file with a key the log cannot store stays as it is, and with it
// the key. The next query merges the same again and changes nothing.
TEST_F(QueryTest, LegacyValuesTheLogCannotStoreKeepTheirSource) {
  const std::string files = std::string(kLegacyKey) + "\\Legacy Tool_Files";
  ASSERT_TRUE(SeedLegacy("Install", {Text("Legacy Tool", "1")}));
  ASSERT_TRUE(SeedLegacy("Legacy Tool_Files",
                         {Text("C:\\Legacy\\a.exe", "1"), Text("C:\\Legacy\\b=c.exe", "1"), Text("C:\\other.dll", "1"),
                          Text("C:\\other.dll ", "2"), Text("C:\\Legacy\\d.exe", "line\r\nbreak")}));
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFilePath(), CrLf({"[File_Files]", "C:\\file.dll=1", ""})));
  const std::string ulf = CrLf({"[Install]", "Legacy Tool=1", "",                                     //
                                "[Legacy Tool_Files]", "C:\\other.dll=1", "C:\\Legacy\\a.exe=1", "",  //
                                "[File_Files]", "C:\\file.dll=1", "",                                 //
                                "[Legacy Tool_Special]", "Shared=1", "InstalledBy=", ""});
  for (int query = 0; query < 2; ++query) {
    EXPECT_EQ(lib().IsInstalled("Legacy Tool"), 1);
    EXPECT_EQ(Ulf(), ulf) << "query " << query;
    EXPECT_FALSE(FileExists(LegacyFilePath()));
    DWORD type = REG_NONE;
    std::string data;
    for (const char* name : {"C:\\Legacy\\b=c.exe", "C:\\other.dll ", "C:\\Legacy\\d.exe"})
      EXPECT_TRUE(testing_support::GetRaw(HKEY_LOCAL_MACHINE, files, name, &type, &data)) << name;
    EXPECT_EQ(data, std::string("line\r\nbreak", 12));
  }

  // The legacy file: "[Setup] readme.txt=1" is a key to our reader and a
  // section line to the system's profile reader.
  Seed().Restore();
  ASSERT_TRUE(SeedLegacy("Legacy_Files", {Text("C:\\legacy.dll", "1")}));
  const std::string legacyFile = CrLf({"[File_Files]", "C:\\file2.dll=1", "[Setup] readme.txt=1", ""});
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFilePath(), legacyFile));
  EXPECT_EQ(lib().IsInstalled("Legacy Tool"), 1);
  EXPECT_EQ(Ulf(), CrLf({"[Install]", "Legacy Tool=1", "",                                     //
                         "[Legacy Tool_Files]", "C:\\other.dll=1", "C:\\Legacy\\a.exe=1", "",  //
                         "[File_Files]", "C:\\file.dll=1", "C:\\file2.dll=1", "",              //
                         "[Legacy Tool_Special]", "Shared=1", "InstalledBy=", "",               //
                         "[Legacy_Files]", "C:\\legacy.dll=1", ""}));
  EXPECT_EQ(testing_support::ReadBytes(LegacyFilePath()), legacyFile);
  EXPECT_TRUE(LegacyKeyExists());
}

// There is no source to merge here, so the consolidated log itself is rearranged. TypeKeeper moves
// from [Tools] to [Install], the link to Tools is taken out of the root, and the emptied [Tools]
// section stays.
TEST_F(QueryTest, FixUpMovesTheFontToolUnderTheRoot) {
  ASSERT_TRUE(testing_support::WriteBytes(
      UlfPath(), CrLf({"[Install]", "Tools=1", "", "[Tools]", "TypeKeeper=1", ""})));
  EXPECT_EQ(lib().IsInstalled("TypeKeeper"), 1);
  EXPECT_EQ(Ulf(), CrLf({"[Install]", "TypeKeeper=1", "", "[Tools]", ""}));
}

TEST_F(QueryTest, AFailedConsolidatedSaveDeletesNoSource) {
  ASSERT_EQ(lib().AddFile("Printer", "C:\\recorded.dll"), 1);
  ASSERT_TRUE(SeedLegacy("Legacy_Files", {Text("C:\\legacy.dll", "1")}));
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFilePath(), CrLf({"[File_Files]", "C:\\file.dll=1", ""})));
  ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), CrLf({"[Old_Files]", "C:\\old.dll=1", ""})));
  const std::string usrBefore = Usr();

  // Another program holds the consolidated log open, so it cannot be replaced.
  {
    testing_support::HeldFile held(UlfPath(), testing_support::HeldFile::kInUse);
    ASSERT_TRUE(held.held());
    EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  }
  EXPECT_EQ(Ulf(), CrLf({"[Old_Files]", "C:\\old.dll=1", ""}));
  EXPECT_EQ(Usr(), usrBefore);
  EXPECT_TRUE(LegacyKeyExists());
  EXPECT_TRUE(FileExists(LegacyFilePath()));

  EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  const std::string ulf = Ulf();
  for (const char* item : {"C:\\old.dll=1", "C:\\recorded.dll=1", "C:\\legacy.dll=1", "C:\\file.dll=1"})
    EXPECT_NE(ulf.find(item), std::string::npos) << item;
  EXPECT_FALSE(FileExists(UsrPath()));
  EXPECT_FALSE(LegacyKeyExists());
  EXPECT_FALSE(FileExists(LegacyFilePath()));
}

TEST_F(QueryTest, ASourceThatCannotBeDeletedIsLeftAndNeverScheduledForDeletion) {
#ifndef _WIN32
  GTEST_SKIP() << "the stand-in has no file that others may read but neither write nor delete";
#else
  ASSERT_EQ(lib().AddFile("Printer", "C:\\recorded.dll"), 1);
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFilePath(), CrLf({"[File_Files]", "C:\\file.dll=1", ""})));
  ASSERT_TRUE(SeedLegacy("Legacy_Files", {Text("C:\\legacy.dll", "1")}));
  const std::string usr = Usr();
  const std::string legacy = testing_support::ReadBytes(LegacyFilePath());

  // Another program reads both and lets no one write or delete them.
  std::string ulf;
  {
    HANDLE heldUsr = CreateFileA(UsrPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE heldLegacy =
        CreateFileA(LegacyFilePath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(heldUsr, INVALID_HANDLE_VALUE);
    ASSERT_NE(heldLegacy, INVALID_HANDLE_VALUE);
    EXPECT_EQ(lib().IsInstalled("Printer"), 0);  // files only: not a component of the tree
    CloseHandle(heldUsr);
    CloseHandle(heldLegacy);
    ulf = Ulf();
  }
  EXPECT_NE(ulf.find("C:\\recorded.dll=1"), std::string::npos);
  EXPECT_NE(ulf.find("C:\\file.dll=1"), std::string::npos);
  EXPECT_EQ(Usr(), usr);
  EXPECT_EQ(testing_support::ReadBytes(LegacyFilePath()), legacy);
  EXPECT_FALSE(HasDeletion(UsrPath()));
  EXPECT_FALSE(HasDeletion(LegacyFilePath()));
  EXPECT_TRUE(LegacyKeyExists());  // the legacy log stays whole

  // Once free, the next query merges them again, changing nothing, and deletes them.
  EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  EXPECT_EQ(Ulf(), ulf);
  EXPECT_FALSE(FileExists(UsrPath()));
  EXPECT_FALSE(FileExists(LegacyFilePath()));
  EXPECT_FALSE(LegacyKeyExists());
#endif
}

// A reader that shares writing but not deletion blocks the removal and leaves truncation possible.
// The sources then end up with zero bytes, so their entries are not merged again.
TEST_F(QueryTest, ASourceThatOthersShareForWritingIsEmptiedInPlace) {
  ASSERT_EQ(lib().AddFile("Printer", "C:\\recorded.dll"), 1);
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFilePath(), CrLf({"[File_Files]", "C:\\file.dll=1", ""})));
  {
    // Read through the C run-time: reads and writes shared, deletion not.
    testing_support::HeldFile heldUsr(UsrPath(), testing_support::HeldFile::kCrtReader);
    testing_support::HeldFile heldLegacy(LegacyFilePath(), testing_support::HeldFile::kCrtReader);
    ASSERT_TRUE(heldUsr.held());
    ASSERT_TRUE(heldLegacy.held());
    EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  }
  const std::string ulf = Ulf();
  EXPECT_NE(ulf.find("C:\\recorded.dll=1"), std::string::npos);
  EXPECT_NE(ulf.find("C:\\file.dll=1"), std::string::npos);
  EXPECT_EQ(Usr(), "");
  EXPECT_EQ(testing_support::ReadBytes(LegacyFilePath()), "");
  EXPECT_FALSE(HasDeletion(UsrPath()));
  EXPECT_FALSE(HasDeletion(LegacyFilePath()));

  // The emptied recording log takes the next recording like a new one.
  ASSERT_EQ(lib().AddFile("Printer", "C:\\later.dll"), 1);
  EXPECT_EQ(Usr(), CrLf({"[Printer_Files]", "C:\\later.dll=1", ""}));
  EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  // recorded.dll was consolidated by the first query and later.dll by the second, so later.dll
  // goes behind it in the same section. [File_Files] came from the legacy file in the first round.
  // The legacy file, now empty, adds nothing and is deleted.
  EXPECT_EQ(Ulf(), CrLf({"[Printer_Files]", "C:\\recorded.dll=1", "C:\\later.dll=1", "", "[File_Files]",
                         "C:\\file.dll=1", ""}));
  EXPECT_FALSE(FileExists(UsrPath()));
  EXPECT_FALSE(FileExists(LegacyFilePath()));
}

TEST_F(QueryTest, ConsolidatingTheSameSourcesAgainChangesNothing) {
  // What a source left in place gives the next query: the same content once more.
  const std::string recording =
      CrLf({"[Install]", "Printer,Corvane_ZuzeDU=1", "Tools=1", "", "[Tools]", "TypeKeeper=1", "",
            "[Printer_Files,Corvane_ZuzeDU]", "C:\\p.dll=1", "", "[DriverList_Special,OEM_ZuzeDU]", "Laser=1", ""});
  const std::string legacy =
      CrLf({"[Install]", "NSINET=1", "Printer=1", "[NSINET]", "NSINETServer=1", "nsinetserverdir=C:\\NS",
            "[StartMenu]", "UpdateSoftwareFolder=C:\\Menu\\Update", "Extra=C:\\Menu\\Extra.lnk",
            "[Lst]", "b=2", "a=1"});
  struct Case {
    const char* what;
    bool withRecording;
    bool withLegacy;
    bool withRegistry;
  };
  const Case cases[] = {{"recording log", true, false, false},
                        {"legacy file", false, true, false},
                        {"legacy key and file", false, true, true},
                        {"all three", true, true, true}};
  for (const Case& c : cases) {
    RemoveLogs();
    ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), CrLf({"[Old_Files]", "C:\\old.dll=1", ""})));
    std::string first;
    for (int round = 0; round < 2; ++round) {
      if (c.withRecording) {
        ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), recording));
      }
      if (c.withLegacy) {
        ASSERT_TRUE(testing_support::WriteBytes(LegacyFilePath(), legacy));
      }
      if (c.withRegistry) {
        ASSERT_TRUE(SeedLegacy("Install", {Text("Uninstaller", "1")}));
        ASSERT_TRUE(SeedLegacy("Uninstaller Files", {Text("C:\\u.dll", "1")}));
        ASSERT_TRUE(SeedLegacy("IconPath", {Text("UpdateSoftwareLink", "C:\\Menu\\Upd.lnk")}));
      }
      lib().IsInstalled("Printer");
      EXPECT_FALSE(FileExists(UsrPath())) << c.what;
      EXPECT_FALSE(FileExists(LegacyFilePath())) << c.what;
      EXPECT_FALSE(LegacyKeyExists()) << c.what;
      if (round == 0) first = Ulf();
    }
    EXPECT_EQ(Ulf(), first) << c.what;
  }
}

// args: go-file, process number, item count, mode ("record" or "query").
CORLOG_CHILD_ROLE(RecordOrQuery) {
  if (args.size() != 4) return 90;
  if (!WaitForFile(args[0], 30000)) return 91;
  const int count = std::stoi(args[2]);
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    if (args[3] == "record") {
      // The process number and the index make each path unique, so a lost entry can be traced to
      // its writer.
      std::string item = "C:\\proc" + args[1] + "\\file" + std::to_string(i) + ".dll";
      if (CorLogLibrary::Get().AddFile("Mixed", item.c_str()) != 1) ++failures;
    } else {
      // Query children only cause consolidations, two in each turn. The answers depend on timing
      // and are not checked.
      CorLogLibrary::Get().IsInstalled("Mixed");
      char* drivers = CorLogLibrary::Get().GetAllDriverNames("OEM");
      CorLogLibrary::Get().CorLogFree(drivers);
    }
  }
  return failures;
}

// Four recorders write 60 items each, 240 in all, while two children run 25 turns of two queries
// each. An item would be lost if a recording were saved between a query's reading of the recording
// log and its deletion of that log.
TEST_F(QueryTest, QueriesRacingRecordingsLoseNothing) {
  const int kRecorders = 4;
  const int kItems = 60;
  const std::string go = Scratch("go");
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int p = 0; p < kRecorders; ++p)
    children.push_back(ChildProcess::Start("RecordOrQuery", {go, std::to_string(p), std::to_string(kItems), "record"}));
  for (int q = 0; q < 2; ++q)
    children.push_back(ChildProcess::Start("RecordOrQuery", {go, "q", "25", "query"}));
  for (auto& child : children) ASSERT_NE(child, nullptr);
  // Written only after all children have been started, because this releases them together.
  ASSERT_TRUE(testing_support::WriteBytes(go, "go"));
  for (auto& child : children) {
    int code = -1;
    ASSERT_TRUE(child->Wait(300000, &code));
    EXPECT_EQ(code, 0);
  }
  // Recordings made after the children's final query are still in the recording log. This call
  // moves them over, so that the check needs to look at one file only.
  lib().IsInstalled("Mixed");  // the last query
  const std::string ulf = Ulf();
  for (int p = 0; p < kRecorders; ++p)
    for (int i = 0; i < kItems; ++i)
      ASSERT_NE(ulf.find("C:\\proc" + std::to_string(p) + "\\file" + std::to_string(i) + ".dll=1\r\n"),
                std::string::npos)
          << p << "/" << i;
}

// A log that exists but cannot be read must not count as empty. Otherwise a locked consolidated
// log would be replaced by the recorded entries alone, and a locked recording log would be deleted
// unread. Each file is locked in turn, and both must keep their bytes.
TEST_F(QueryTest, ALogThatCannotBeReadIsNeitherOverwrittenNorDeleted) {
  ASSERT_EQ(lib().AddAnyItem("Install", "Printer", 0, nullptr), 1);
  ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), CrLf({"[Old_Files]", "C:\\old.dll=1", ""})));
  const std::string usr = Usr();
  const std::string ulf = Ulf();
  for (const std::string& locked : {UsrPath(), UlfPath()}) {
    {
      testing_support::HeldFile lock(locked, testing_support::HeldFile::kReadLocked);
      ASSERT_TRUE(lock.held());
      lib().IsInstalled("Printer");
    }
    EXPECT_EQ(Usr(), usr) << locked;
    EXPECT_EQ(Ulf(), ulf) << locked;
  }
  EXPECT_EQ(lib().IsInstalled("Printer"), 1);  // readable again: consolidated
  EXPECT_FALSE(FileExists(UsrPath()));
  EXPECT_NE(Ulf().find("C:\\old.dll=1"), std::string::npos);
}

// NSINET becomes NSP and its server NSPServer, with the directory as BaseDir. The Printer link and
// its section are dropped, and so is "Blank=". The update folder's path turns from a value into a
// key with value 2, and the corvane entry into a BaseGroup. The order is part of the expectation:
// the keys of [Lst] come in as b, C, a and leave as C, b, a.
TEST_F(QueryTest, LegacyFileIsRestructuredAndConvertedByteForByte) {
  ASSERT_TRUE(testing_support::WriteBytes(
      LegacyFilePath(), CrLf({"[Install]", "NSINET=1", "Printer=1", "[NSINET]", "NSINETServer=1",
                              "nsinetserverdir=C:\\NS", "[Printer]", "x.dll=1", "[StartMenu]",
                              "UpdateSoftwareFolder=C:\\Menu\\Update", "corvane=Corvane Group",
                              "Extra=C:\\Menu\\Extra.lnk", "Blank=", "[Scheduler_DIR]", "scheduler_type=daily",
                              "_dir=C:\\Sched", "[Lst]", "b=2", "C=3", "a=1"})));
  EXPECT_EQ(lib().IsInstalled("NSPServer"), 1);
  EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  EXPECT_EQ(Ulf(), CrLf({"[Install]", "NSP=1", "",
                         "[NSP]", "NSPServer=1", "",
                         "[Lst]", "C=3", "b=2", "a=1", "",
                         "[NSPServer_SPECIAL]", "BaseDir=C:\\NS", "Shared=1", "InstalledBy=", "",
                         "[NSP_Special]", "Shared=1", "InstalledBy=", "",
                         "[Scheduler_START]", "C:\\Menu\\Update=2", "",
                         "[Uninstaller_Special,]", "BaseGroup=Corvane Group", "",
                         "[Uninstaller_Start,]", "Extra=C:\\Menu\\Extra.lnk", "",
                         "[Scheduler_Special]", "SchedulerType=daily", "BaseDir=C:\\Sched", ""}));
  EXPECT_FALSE(FileExists(LegacyFilePath()));
}

TEST_F(QueryTest, LegacyRegistryAndWideFileMeetAndTheConsolidatedValuesWin) {
  ASSERT_TRUE(SeedLegacy("IconPath", {Text("UpdateSoftwareLink", "C:\\Menu\\Upd.lnk")}));
  ASSERT_TRUE(SeedLegacy("Uninstaller Files", {Text("C:\\u.dll", "1"), Text("C:\\both.dll", "reg")}));
  ASSERT_TRUE(testing_support::WriteBytes(
      LegacyFilePath(), Wide(CrLf({"[Uninstaller_Files]", "C:\\both.dll=file", "[Install]", "Legacy=1"}))));
  ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), CrLf({"[Uninstaller_FILES]", "C:\\u.dll=ulf", ""})));
  EXPECT_EQ(lib().IsInstalled("Legacy"), 1);
  EXPECT_EQ(Ulf(), CrLf({"[Uninstaller_FILES]", "C:\\u.dll=ulf", "C:\\both.dll=file", "",
                         "[Install]", "Legacy=1", "",
                         "[Legacy_Special]", "Shared=1", "InstalledBy=", "",
                         "[Scheduler_START]", "C:\\Menu\\Upd.lnk=1", ""}));
  EXPECT_FALSE(LegacyKeyExists());
  EXPECT_FALSE(FileExists(LegacyFilePath()));
}

TEST_F(QueryTest, LegacySubkeyNamesAreTrimmedAsTheSavedSectionLinesWillBe) {
  // " Install" once stood apart from "Install" until the saved log was read
  // back, so the first query and the next answered differently.
  ASSERT_TRUE(SeedLegacy(" Install", {Text("Widget", "1")}));
  ASSERT_TRUE(SeedLegacy("Widget_Files\t", {Text("C:\\w.dll", "1")}));
  ASSERT_TRUE(SeedLegacy("   ", {Text("C:\\lost.dll", "1")}));  // no name a section can have
  EXPECT_EQ(lib().IsInstalled("Widget"), 1);
  const std::string consolidated = CrLf({"[Install]", "Widget=1", "", "[Widget_Files]", "C:\\w.dll=1", "",
                                         "[Widget_Special]", "Shared=1", "InstalledBy=", ""});
  EXPECT_EQ(Ulf(), consolidated);
  EXPECT_EQ(lib().IsInstalled("Widget"), 1);
  EXPECT_EQ(Ulf(), consolidated);
  EXPECT_TRUE(LegacyKeyExists());  // it holds a subkey that was not read
}

TEST_F(QueryTest, ConvertedLegacyTextsReadBackAsTheyWereConverted) {
  // Each of these once read back differently after the first query's save:
  // start-menu values made keys (";a" a comment, "a=b" the key "a"), value
  // names and data stored as they came, a subkey name with a line break.
  ASSERT_TRUE(SeedLegacy("Install", {Text("Widget", "1")}));
  ASSERT_TRUE(
      SeedLegacy("IconPath", {Text("PortSetup Read Me", ";a"), Text("UpdateSoftwareLink", "C:\\Menu\\Upd.lnk")}));
  ASSERT_TRUE(SeedLegacy("Widget_Files", {Text("#hash", "1"), Text("C:\\pad.dll", "1 "), Text("C:\\cr.dll", "1\r"),
                                          Text("C:\\w.dll", "1")}));
  ASSERT_TRUE(SeedLegacy("Bad\rName", {Text("x", "1")}));
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFilePath(), CrLf({"[StartMenu]", "PortSetup=a=b"})));

  EXPECT_EQ(lib().IsInstalled("Widget"), 1);
  const std::string consolidated =
      CrLf({"[Install]", "Widget=1", "", "[Widget_Files]", "C:\\w.dll=1", "C:\\pad.dll=\"1 \"", "",
            "[Widget_Special]", "Shared=1", "InstalledBy=", "", "[Scheduler_START]", "C:\\Menu\\Upd.lnk=1", ""});
  EXPECT_EQ(Ulf(), consolidated);
  EXPECT_EQ(lib().IsInstalled("Widget"), 1);
  EXPECT_EQ(lib().IsInstalled("a"), 0);
  EXPECT_EQ(Ulf(), consolidated);
  EXPECT_TRUE(LegacyKeyExists());  // its subkey "Bad\rName" was not read
}

TEST_F(QueryTest, WideLogsStayWideAndNarrowSourcesDoNotChangeThat) {
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), Wide(CrLf({"[Printer_Files]", "C:\\a.dll=1", ""}))));
  ASSERT_EQ(lib().AddFile("Printer", "C:\\b.dll"), 1);
  // The existing log decides: the new entry is added in UTF-16 although the call passes narrow
  // text.
  EXPECT_EQ(Usr(), Wide(CrLf({"[Printer_Files]", "C:\\a.dll=1", "C:\\b.dll=1", ""})));

  // The consolidated log keeps its own encoding, whatever the sources had.
  ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), Wide(CrLf({"[Old_Files]", "C:\\old.dll=1", ""}))));
  EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  // The merged section lists b.dll before a.dll, the reverse of the recording log. The comparison
  // covers this order too.
  EXPECT_EQ(Ulf(), Wide(CrLf({"[Old_Files]", "C:\\old.dll=1", "", "[Printer_Files]", "C:\\b.dll=1",
                              "C:\\a.dll=1", ""})));

  // The opposite mix: a wide source merged into a narrow consolidated log leaves it narrow.
  ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), CrLf({"[Old_Files]", "C:\\old.dll=1", ""})));
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), Wide(CrLf({"[New_Files]", "C:\\new.dll=1", ""}))));
  EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  EXPECT_EQ(Ulf(), CrLf({"[Old_Files]", "C:\\old.dll=1", "", "[New_Files]", "C:\\new.dll=1", ""}));
}

TEST_F(QueryTest, ALongChainOfLinksIsWalkedOnAnOrdinaryThreadStack) {
  // [Install] A0=1, [A0] A1=1, ... : each walk of the tree once went one call
  // deeper per link, and a few thousand links overflowed a 1 MiB stack.
  const int links = 20000;
  std::vector<std::string> lines{"[Install]", "A0=1", ""};
  for (int i = 0; i < links; ++i) {
    lines.push_back("[A" + std::to_string(i) + "]");
    lines.push_back("A" + std::to_string(i + 1) + "=1");
    lines.push_back("");
  }
  const std::string chain = CrLf(lines);
  const std::string last = "A" + std::to_string(links);

  // The same chain is fed in through each kind of log, because recording, legacy and consolidated
  // logs may be walked by different code.
  for (const std::string& source : {UsrPath(), LegacyFilePath(), UlfPath()}) {
    SCOPED_TRACE(source);
    RemoveLogs();
    ASSERT_TRUE(testing_support::WriteBytes(source, chain));
    std::vector<int> answers;
    bool listed = false;
    ASSERT_TRUE(testing_support::StackThread::Run(testing_support::StackThread::kWindowsDefault, [&] {
      answers.push_back(lib().IsInstalled(last.c_str()));
      // Asks for a link in the middle, in lower case. "Missing", asked next, cannot end early and
      // makes the search go through the whole chain.
      answers.push_back(lib().IsInstalled("a12345"));
      answers.push_back(lib().IsInstalled("Missing"));
      // The log has no driver list. The call still has to return a text that is not null, after
      // walking or fixing up the long chain on this stack.
      char* drivers = lib().GetAllDriverNamesEx("OEM", 0);
      listed = drivers != nullptr;
      lib().CorLogFree(drivers);
      answers.push_back(lib().IsInstalled(last.c_str()));  // now from the consolidated log alone
    }));
    // The last 1 shows that the chain survived being saved and read back.
    EXPECT_EQ(answers, (std::vector<int>{1, 1, 0, 1}));
    EXPECT_TRUE(listed);
    EXPECT_TRUE(FileExists(UlfPath()));
    EXPECT_FALSE(FileExists(UsrPath()));
    EXPECT_FALSE(FileExists(LegacyFilePath()));
  }
}
