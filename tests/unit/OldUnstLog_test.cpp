// The legacy log reader and its conversion: the registry key and the legacy
// file of older installers, the recording log passing the same conversion,
// and the merge into a target document.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ini/IniFile.h"
#include "ini/IniSection.h"
#include "legacy/OldUnstLog.h"
#include "support/RegistrySeed.h"
#include "support/RegistryValues.h"
#include "support/StackThread.h"
#include "support/TestMachine.h"
#include "system/PathObject.h"
#include "winapi/WinApi.h"

namespace {

using testing_support::CrLf;
using testing_support::DiagnosticCapture;
using testing_support::RegistrySeed;

// Takes OldUnstLog through its stages: reading the registry key and the legacy file, moving
// entries to their current places with Restructure(), and merging the result into a target with
// ConvertAll(). The log can be inspected like any IniFile, so the helpers below serve both the log
// and the target. Many restructuring tests fill the log with SetValue() and need no source at all.
// After a reading, AllRead() speaks for the registry and FileMustStay() for the file; both tell
// whether a source still holds something that was not taken over, which matters before
// RemoveLegacy() deletes it.
const char kLegacyKey[] = "Software\\Corvane\\UnstLog";
// Differs from the empty string on purpose: keys with empty values are legal here, and Get() has
// to tell them from keys that are absent.
const char kMissing[] = "<missing>";
const auto Text = RegistrySeed::Text;

// The value of a key, or kMissing when the section or the key is not there.
std::string Get(const IniFile& doc, const std::string& section, const std::string& key) {
  IniSection* s = doc.FindSection(section);
  CStdString value;
  if (s == nullptr || !s->GetValue(key, value)) return kMissing;
  return value;
}

// An absent section gives {kMissing}, a section without keys gives an empty list. Tests rely on
// the difference, for example where a section outlives the keys that were moved out of it. The
// keys come in stored order, so comparing them also checks the order.
std::vector<std::string> Keys(const IniFile& doc, const std::string& section) {
  IniSection* s = doc.FindSection(section);
  if (s == nullptr) return {kMissing};
  return std::vector<std::string>(s->Keys().begin(), s->Keys().end());
}

// For contents that come from registry enumeration, where the test does not want to depend on the
// order in which the values arrive.
std::vector<std::string> SortedKeys(const IniFile& doc, const std::string& section) {
  std::vector<std::string> keys = Keys(doc, section);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Names come in document order, so an expected list also pins down the order in which sections
// were created.
std::vector<std::string> SectionNames(const IniFile& doc) {
  std::vector<std::string> names;
  for (size_t i = 0; i < doc.GetSectionCount(); ++i) names.push_back(doc.GetSection(i)->GetName());
  return names;
}

bool LegacyKeyExists() { return testing_support::KeyExists(HKEY_LOCAL_MACHINE, kLegacyKey); }

// SetFromFullPath() fills an existing object; this wrapper allows a path to be handed straight to
// the constructor that makes a recording log.
PathObject PathOf(const std::string& fullPath) {
  PathObject path;
  path.SetFromFullPath(fullPath);
  return path;
}

// A target whose sections of one brand cannot be had.
class RefusingTarget : public IniFile {
 public:
  // Matches "ZEB" anywhere in the name, so "DriverList_Special,ZEB_ZuzeDU" is refused and
  // "DriverList_Special,Corvane_ZuzeDU" goes on to the base class. This is how a test reaches the
  // branch of ConvertAll() that gets no section.
  IniSection* GetOrAddSection(const CStdString& name) override {
    if (name.find("ZEB") != CStdString::npos) return nullptr;
    return IniFile::GetOrAddSection(name);
  }
};

// Each test starts without the legacy key and the legacy file, and leaves none
// behind (under Wine they are the real registry and system directory): the
// keys it seeds go with the seed, the file it writes here.
class OldUnstLogTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    testing_support::MachineTest::SetUp();
    // What a test before this one, or a crashed run, may have left.
    testing_support::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLegacyKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Corvane");  // only when empty
    // The result is not checked, since normally there is no such file to delete.
    DeleteFileA(LegacyFile().c_str());
  }
  void TearDown() override {
    // Done before the base class winds down, the reverse of SetUp(). Tests that wrote no legacy
    // file make this call fail harmlessly.
    DeleteFileA(LegacyFile().c_str());
    testing_support::MachineTest::TearDown();
  }

  // Has to name the very file that a default-constructed OldUnstLog reads; SourcesAndDefaults
  // compares the two, ignoring case.
  static std::string LegacyFile() { return testing_support::SystemDirectory() + "\\Corfiles.log"; }

  // The subkey of the legacy key (the key itself for an empty name) holds the values.
  ::testing::AssertionResult SeedLegacy(const std::string& subkey,
                                        const std::vector<RegistrySeed::Value>& values = {}) {
    // An empty name must not leave a trailing backslash, hence the two forms. The name may itself
    // hold a backslash, as "Setup\\Deeper" does, to seed a key further down.
    const std::string path = subkey.empty() ? std::string(kLegacyKey) : std::string(kLegacyKey) + "\\" + subkey;
    return Seed().Holds(HKEY_LOCAL_MACHINE, path, values);
  }
};

// ---------------------------------------------------------------- reading

TEST_F(OldUnstLogTest, SourcesAndDefaults) {
  // The constructor settles the kind of source for good: without a path the log is a legacy
  // source, with one it is a recording log. Restructure() and ConvertAll() treat the printer child
  // and the driver list differently depending on it.
  OldUnstLog legacy;
  EXPECT_TRUE(legacy.IsLegacySource());
  EXPECT_EQ(legacy.GetBrandText(), "No_OEM");
  EXPECT_TRUE(CStdString(legacy.GetFile().FullPath()).EqualsNoCase(LegacyFile()))
      << legacy.GetFile().FullPath();

  OldUnstLog recording(PathOf(Scratch("CorFiles.usr")));
  EXPECT_FALSE(recording.IsLegacySource());
  EXPECT_EQ(recording.GetBrandText(), "No_OEM");
  EXPECT_EQ(recording.GetFile().FullPath(), Scratch("CorFiles.usr"));
}

TEST_F(OldUnstLogTest, MissingOrEmptyLegacyKeyReadsNothingQuietly) {
  DiagnosticCapture diagnostics(Scratch("diagnostics.log"));
  {
    OldUnstLog log;
    EXPECT_TRUE(log.ReadFromRegistry());
    EXPECT_EQ(log.GetSectionCount(), 0u);
  }
  // Now the key exists but holds nothing. Both states must look alike to the caller: success, no
  // sections and no diagnostic.
  ASSERT_TRUE(SeedLegacy(""));
  {
    OldUnstLog log;
    EXPECT_TRUE(log.ReadFromRegistry());
    EXPECT_EQ(log.GetSectionCount(), 0u);
  }
  EXPECT_EQ(diagnostics.Lines(), std::vector<std::string>{});
}

TEST_F(OldUnstLogTest, SubkeysBecomeSectionsUnderTheirCurrentNames) {
  ASSERT_TRUE(SeedLegacy("Uninstaller Files", {Text("C:\\Program Files\\Corvane\\unst.exe", "1")}));
  ASSERT_TRUE(SeedLegacy("Drivers_Files", {Text("C:\\Windows\\system32\\cordrv.dll", "1")}));  // same section
  ASSERT_TRUE(SeedLegacy("SnapIns", {Text("SnapInsUnicenter", "1")}));
  ASSERT_TRUE(SeedLegacy("Custom Section", {Text("Key", "Value")}));
  ASSERT_TRUE(SeedLegacy("Tools,ZEB_ZuzeDU", {Text("Key", "Value")}));

  OldUnstLog log;
  // Set before reading, because names are qualified while the subkeys are read: "SnapIns" is first
  // renamed to "Tools" and then stored as "Tools,Corvane_ZuzeDU".
  log.SetBrandText("Corvane_ZuzeDU");
  EXPECT_TRUE(log.ReadFromRegistry());

  EXPECT_EQ(SortedKeys(log, "Uninstaller_FILES,Corvane_ZuzeDU"),
            (std::vector<std::string>{"C:\\Program Files\\Corvane\\unst.exe",
                                      "C:\\Windows\\system32\\cordrv.dll"}));
  EXPECT_EQ(Get(log, "Tools,Corvane_ZuzeDU", "SnapInsUnicenter"), "1");
  EXPECT_EQ(Get(log, "Custom Section", "Key"), "Value");
  EXPECT_EQ(Get(log, "Tools,ZEB_ZuzeDU", "Key"), "Value");  // not qualified twice
  // Five subkeys give four sections, since "Uninstaller Files" and "Drivers_Files" end under one
  // name and their values are joined.
  EXPECT_EQ(log.GetSectionCount(), 4u);
}

TEST_F(OldUnstLogTest, SubkeyNamesAreTrimmedAndNamesNoSectionLineHoldsAreSkipped) {
  // Named as the saved section lines will read back: " Install" is
  // "Install", and a subkey whose name no line can give back is not read
  // (and so the legacy key must stay).
  ASSERT_TRUE(SeedLegacy(" Install", {Text("A", "1")}));
  ASSERT_TRUE(SeedLegacy("Install\t", {Text("B", "1")}));
  // Trimming has to come before the renaming, which compares the whole name; with its blanks this
  // one would not be recognised as "Uninstaller Files".
  ASSERT_TRUE(SeedLegacy(" Uninstaller Files ", {Text("C:\\u.dll", "1")}));
  ASSERT_TRUE(SeedLegacy("Bad\rName", {Text("x", "1")}));
  ASSERT_TRUE(SeedLegacy("   ", {Text("y", "1")}));
  DiagnosticCapture diagnostics(Scratch("diagnostics.log"));
  OldUnstLog log;
  log.SetBrandText("X");
  // Skipped subkeys do not make the call fail. They show in the diagnostics and in AllRead(), so
  // the return value alone does not say that the key may be deleted.
  EXPECT_TRUE(log.ReadFromRegistry());
  EXPECT_EQ(SectionNames(log), (std::vector<std::string>{"Install", "Uninstaller_FILES,X"}));
  EXPECT_EQ(SortedKeys(log, "Install"), (std::vector<std::string>{"A", "B"}));
  // The lines follow the enumeration and not the order of seeding: the blank name was made last
  // and is reported first. The carriage return is printed as the two characters \r, which keeps
  // the diagnostic on one line.
  EXPECT_EQ(diagnostics.Lines(),
            (std::vector<std::string>{
                "OldUnstLog::ReadFromRegistry: subkey \"   \" skipped: trimmed, its name is empty; the legacy key is kept",
                "OldUnstLog::ReadFromRegistry: subkey \"Bad\\rName\" skipped: trimmed, its name holds a line break; "
                "the legacy key is kept"}));
  EXPECT_FALSE(log.AllRead());
}

TEST_F(OldUnstLogTest, MapSectionNameRenamesThenQualifiesBrandedNames) {
  struct Case {
    const char* brand;
    const char* in;
    const char* out;
  };
  // The brand is judged on the new name: "Drivers_Reg" becomes "Uninstaller_Reg" and then receives
  // ",X". A name that has a comma already is left as it is, so mapping a name twice does no harm.
  const Case cases[] = {
      {"X", "uninstaller files", "Uninstaller_FILES,X"},  // whole name, any case
      {"X", "Uninstaller Files Old", "Uninstaller Files Old,X"},  // not renamed
      {"X", "Drivers_Reg", "Uninstaller_Reg,X"},
      {"X", "NSINETServer_FILES", "NSPServer_FILES"},  // renamed, not branded
      {"X", "NSINET", "NSP"},
      {"X", "IconPath", "StartMenu"},
      {"X", "SnapIns", "Tools,X"},
      {"X", "toolsbox", "toolsbox,X"},  // a prefix is enough
      {"X", "Tools,Y", "Tools,Y"},      // already qualified
      {"", "SnapIns", "Tools"},         // nothing to qualify with
      {"", "Uninstaller Files", "Uninstaller_FILES"},
      {"X", "Install", "Install"},
      {"X", "DriverList_Special", "DriverList_Special"},
      {"X", "TrayMon_START", "TrayWatch_START,X"},
      {"X", "QueueMgr_FILES", "QueueManager_FILES"},
  };
  OldUnstLog log;
  for (const Case& c : cases) {
    log.SetBrandText(c.brand);
    // MapSectionName() changes its argument in place, so each case starts from a fresh copy.
    CStdString name = c.in;
    log.MapSectionName(name);
    EXPECT_EQ(name, c.out) << "brand '" << c.brand << "', name " << c.in;
  }
}

TEST_F(OldUnstLogTest, OnlyStringValuesWithNamesAreRead) {
  // Lengths are given wherever the data holds a NUL, since a std::string made from a plain literal
  // would stop at the first one. "abc\0def\0" is 8 bytes with its final NUL, and the reader is
  // expected to keep "abc". "Unended" is the opposite case: three bytes and no terminator, which
  // the reader must supply.
  ASSERT_TRUE(SeedLegacy("Setup", {Text(" \tPath \r", "C:\\Corvane"),
                                   {"Count", REG_DWORD, std::string("\x05\x00\x00\x00", 4)},
                                   {"Expand", REG_EXPAND_SZ, std::string("%WINDIR%\0", 9)},
                                   Text("   ", "blank name"),
                                   Text("", "default value"),
                                   {"Embedded", REG_SZ, std::string("abc\0def\0", 8)},
                                   {"Unended", REG_SZ, "xyz"},
                                   Text("Empty", "")}));

  OldUnstLog log;
  log.ReadFromRegistry();
  // Four of eight values remain. The number and the expandable string have the wrong type, and the
  // blank and the default value have no name once trimmed; " \tPath \r" is stored as "Path".
  EXPECT_EQ(SortedKeys(log, "Setup"), (std::vector<std::string>{"Embedded", "Empty", "Path", "Unended"}));
  EXPECT_EQ(Get(log, "Setup", "Path"), "C:\\Corvane");
  EXPECT_EQ(Get(log, "Setup", "Embedded"), "abc");
  EXPECT_EQ(Get(log, "Setup", "Unended"), "xyz");
  EXPECT_EQ(Get(log, "Setup", "Empty"), "");
}

TEST_F(OldUnstLogTest, ValuesBeyondTheBuffersAreNotStored) {
  const std::string fits(1023, 'f');  // with its NUL exactly the 1024-byte buffer
  ASSERT_TRUE(SeedLegacy("Edge", {Text("Fits", fits)}));
  ASSERT_TRUE(SeedLegacy("LongData", {Text("Long", std::string(2000, 'd'))}));
  ASSERT_TRUE(SeedLegacy("LongName", {Text(std::string(1500, 'n'), "x")}));
  ASSERT_TRUE(SeedLegacy("Later", {Text("Key", "Value")}));

  OldUnstLog log;
  EXPECT_TRUE(log.ReadFromRegistry());
  EXPECT_EQ(Get(log, "Edge", "Fits"), fits);
  // The section exists although its one value was refused: Keys() returns an empty list here, not
  // kMissing.
  EXPECT_EQ(Keys(log, "LongData"), std::vector<std::string>{});
  EXPECT_EQ(Keys(log, "LongName"), std::vector<std::string>{});
  // Shows that the reading goes on with further subkeys after the oversized ones.
  EXPECT_EQ(Get(log, "Later", "Key"), "Value");
}

// A value that does not fit the buffers is passed over, the values after it
// are read, and the reader tells that the legacy key must stay.
TEST_F(OldUnstLogTest, AValueThatCannotBeReadIsPassedOverAndKeepsTheLegacyKey) {
  ASSERT_TRUE(SeedLegacy("Setup", {Text("A", "first")}));
  ASSERT_TRUE(SeedLegacy("Other", {Text("Key", "Value")}));
  {
    // The control run: with values that fit, AllRead() is true, so the false further down must
    // come from the values added in between.
    OldUnstLog complete;
    complete.ReadFromRegistry();
    EXPECT_TRUE(complete.AllRead());
  }
  // Seeding the same subkey again adds to it; "A" from above is still expected in the result. The
  // readable "C" and "D" stand behind the oversized values, so a loop that ended at the first
  // failure would lose them.
  ASSERT_TRUE(SeedLegacy("Setup", {Text("B Long", std::string(2000, 'd')), Text("C", "after"),
                                   Text(std::string(1500, 'n'), "x"), Text("D", "last")}));
  ASSERT_TRUE(SeedLegacy("Tail", {Text("Long", std::string(1500, 't'))}));

  DiagnosticCapture diagnostics(Scratch("diagnostics.log"));
  OldUnstLog log;
  EXPECT_TRUE(log.ReadFromRegistry());
  EXPECT_FALSE(log.AllRead());
  EXPECT_EQ(SortedKeys(log, "Setup"), (std::vector<std::string>{"A", "C", "D"}));
  EXPECT_EQ(Get(log, "Setup", "C"), "after");
  EXPECT_EQ(Get(log, "Other", "Key"), "Value");
  const std::vector<std::string> lines = diagnostics.Lines();
  // Three values fail: the long data and the 1500-character name in Setup, and the long data in
  // Tail. Code 234 in the texts is ERROR_MORE_DATA.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            "OldUnstLog::ReadFromRegistry: value B Long of subkey Setup could not be read (error code 234); "
            "the legacy key is kept");
  EXPECT_EQ(lines[2],
            "OldUnstLog::ReadFromRegistry: value Long of subkey Tail could not be read (error code 234); "
            "the legacy key is kept");

  // Without the key, RemoveLegacy removes the file only.
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFile(), CrLf({"[A]", "b=1", ""})));
  // The argument decides about the registry key. Left out, as in the tests below, the key is
  // removed too, unless the file has to stay.
  log.RemoveLegacy(false);
  EXPECT_TRUE(LegacyKeyExists());
  EXPECT_FALSE(testing_support::FileExists(LegacyFile()));
}

// A value the log could not give back as it is, or that the system's profile
// reader would take for a section line, is not stored: the values around it
// are, one line names it, and the legacy key must stay.
TEST_F(OldUnstLogTest, ValuesTheLogCannotStoreAreSkippedAndKeepTheLegacyKey) {
  struct Case {
    std::string name;
    std::string data;
    const char* why;
    const char* printed;  // the name as the line prints it
  };
  const Case cases[] = {
      {"C:\\a=b.dll", "1", "its name holds \"=\"", "C:\\a=b.dll"},
      {";C:\\a.dll", "1", "its name starts with \";\" or \"#\"", ";C:\\a.dll"},
      {" #C:\\a.dll", "1", "its name starts with \";\" or \"#\"", " #C:\\a.dll"},  // once trimmed
      {"[Setup] readme.txt", "1",
       "its name starts with \"[\", which the Windows profile functions read as a section line",
       "[Setup] readme.txt"},
      {"C:\\a\r.dll", "1", "its name holds a line break", "C:\\a\\r.dll"},
      {"C:\\a\n.dll", "1", "its name holds a line break", "C:\\a\\n.dll"},
      {"C:\\a.dll", "one\rtwo", "its data holds a line break", "C:\\a.dll"},
      {"C:\\a.dll", "one\ntwo", "its data holds a line break", "C:\\a.dll"},
  };
  for (const Case& c : cases) {
    // Takes back what the previous case seeded. Its refused value would otherwise still be in
    // Setup and add a second line to the diagnostics.
    Seed().Restore();
    // The refused value stands between two good ones, to show that neither the one before it is
    // lost nor the one after it is missed.
    ASSERT_TRUE(SeedLegacy("Setup", {Text("Before", "1"), Text(c.name, c.data), Text("After", "2")}));
    DiagnosticCapture diagnostics(Scratch("diagnostics.log"));
    OldUnstLog log;
    EXPECT_TRUE(log.ReadFromRegistry());
    EXPECT_FALSE(log.AllRead()) << c.printed;
    EXPECT_EQ(SortedKeys(log, "Setup"), (std::vector<std::string>{"After", "Before"})) << c.printed;
    EXPECT_EQ(Get(log, "Setup", "After"), "2");
    EXPECT_EQ(diagnostics.Lines(), std::vector<std::string>{"OldUnstLog::ReadFromRegistry: value \"" +
                                                            std::string(c.printed) + "\" of subkey Setup skipped: " +
                                                            c.why + "; the legacy key is kept"})
        << c.printed;
  }
}

// Two values whose names trim to one key (compared as the log compares keys)
// would become that one key: the first is stored, the other is named and
// keeps the legacy key, in one subkey as in two that give one section. (The
// names are made in the order Wine enumerates them, as Windows does: in the
// order made.)
TEST_F(OldUnstLogTest, ValuesThatTrimToOneKeyAreNotMerged) {
  // These two subkeys both trim to "Install" and so fill one section. "A" and "a " then collide
  // across subkeys, because keys are compared without regard to case.
  ASSERT_TRUE(SeedLegacy(" Install", {Text("A", "first")}));
  ASSERT_TRUE(SeedLegacy("Install\t", {Text("a ", "second")}));
  ASSERT_TRUE(SeedLegacy("Setup", {Text("C:\\another.dll", "4"), Text("C:\\other.dll", "1"),
                                   Text("C:\\other.dll ", "2"), Text("c:\\OTHER.dll  ", "3")}));
  DiagnosticCapture diagnostics(Scratch("diagnostics.log"));
  OldUnstLog log;
  EXPECT_TRUE(log.ReadFromRegistry());
  EXPECT_FALSE(log.AllRead());
  EXPECT_EQ(Keys(log, "Install"), std::vector<std::string>{"A"});
  EXPECT_EQ(Get(log, "Install", "A"), "first");
  // "C:\\another.dll" is a key of its own and stays. The other two names trim to "C:\\other.dll"
  // apart from case, so the value "1" that came first is the one kept.
  EXPECT_EQ(Keys(log, "Setup"), (std::vector<std::string>{"C:\\another.dll", "C:\\other.dll"}));
  EXPECT_EQ(Get(log, "Setup", "C:\\other.dll"), "1");
  // Each line names both the value that was dropped and the one that holds its key, with names as
  // they stand in the registry. The double blank in "subkey  Install" is the leading blank of "
  // Install", and the tab after the other name is printed as it is.
  EXPECT_EQ(diagnostics.Lines(),
            (std::vector<std::string>{
                "OldUnstLog::ReadFromRegistry: value \"a \" of subkey Install\t skipped: trimmed, its name is the key "
                "of value \"A\" of subkey  Install, which is kept; the legacy key is kept",
                "OldUnstLog::ReadFromRegistry: value \"C:\\other.dll \" of subkey Setup skipped: trimmed, its name is "
                "the key of value \"C:\\other.dll\" of subkey Setup, which is kept; the legacy key is kept",
                "OldUnstLog::ReadFromRegistry: value \"c:\\OTHER.dll  \" of subkey Setup skipped: trimmed, its "
                "name is the key of value \"C:\\other.dll\" of subkey Setup, which is kept; the legacy key is kept"}));
}

// Our reader takes "[Setup] readme.txt=1" for a key; the system's profile
// reader would take it for a section line. Such a key is not converted, and
// the legacy file stays as it is, and with it the key.
TEST_F(OldUnstLogTest, AFileKeyTheLogCannotStoreKeepsTheLegacyFile) {
  ASSERT_TRUE(SeedLegacy("Setup", {Text("Path", "C:\\Corvane")}));
  // Two keys are affected: the one that looks like a section line, and "  [y", whose leading
  // blanks go before its first character is judged. The keys next to them must still be converted.
  const std::string content =
      CrLf({"[Setup]", "readme.txt=1", "[Setup] readme.txt=1", "", "[Other]", "x=1", "  [y = 2", ""});
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFile(), content));
  DiagnosticCapture diagnostics(Scratch("diagnostics.log"));
  OldUnstLog log;
  log.ReadLegacy();
  // The two flags are independent: the registry was read completely, and the trouble lies with the
  // file alone.
  EXPECT_TRUE(log.AllRead());
  EXPECT_TRUE(log.FileMustStay());
  EXPECT_EQ(Keys(log, "Setup"), (std::vector<std::string>{"Path", "readme.txt"}));
  EXPECT_EQ(Keys(log, "Other"), std::vector<std::string>{"x"});
  const std::string file = log.GetFile().FullPath();
  EXPECT_EQ(diagnostics.Lines(),
            (std::vector<std::string>{
                "OldUnstLog::CheckFileKeys: key \"[Setup] readme.txt\" of section Setup in " + file +
                    " not converted: its name starts with \"[\", which the Windows profile functions read as a section"
                    " line; the file is kept",
                "OldUnstLog::CheckFileKeys: key \"[y\" of section Other in " + file +
                    " not converted: its name starts with \"[\", which the Windows profile functions read as a section"
                    " line; the file is kept"}));
  // The file has to stay, so this call must leave both sources, although the registry was read in
  // full. Comparing the bytes afterwards shows that the file was not rewritten without the refused
  // keys either.
  log.RemoveLegacy();
  EXPECT_EQ(testing_support::ReadBytes(LegacyFile()), content);
  EXPECT_TRUE(LegacyKeyExists());

  // Without such keys the file goes as before.
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFile(), CrLf({"[Setup]", "readme.txt=1", ""})));
  // A new object reads the corrected file, so the flag set by the first reading plays no part.
  OldUnstLog plain;
  plain.ReadLegacy();
  EXPECT_FALSE(plain.FileMustStay());
  plain.RemoveLegacy();
  EXPECT_FALSE(testing_support::FileExists(LegacyFile()));
  EXPECT_FALSE(LegacyKeyExists());
}

TEST_F(OldUnstLogTest, ReadLegacyJoinsRegistryAndFileAndTheFileWins) {
  ASSERT_TRUE(SeedLegacy("Setup", {Text("Path", "from registry"), Text("Other", "registry only")}));
  ASSERT_TRUE(testing_support::WriteBytes(
      LegacyFile(), CrLf({"[setup]", "path=from file", "", "[Uninstaller Files]", "C:\\a=1", ""})));

  OldUnstLog log;
  log.SetBrandText("X");
  log.ReadLegacy();
  EXPECT_EQ(Get(log, "Setup", "Path"), "from file");
  EXPECT_EQ(Get(log, "Setup", "Other"), "registry only");
  // "[setup]" and "path" in the file meet "Setup" and "Path" from the registry without regard to
  // case. The spelling that came first stays, and the file's value replaces the registry's.
  EXPECT_EQ(SortedKeys(log, "Setup"), (std::vector<std::string>{"Other", "Path"}));  // one section
  // File sections keep their legacy names until they are converted.
  EXPECT_EQ(Get(log, "Uninstaller Files", "C:\\a"), "1");
  EXPECT_EQ(log.FindSection("Uninstaller_FILES,X"), nullptr);
}

TEST_F(OldUnstLogTest, RemoveLegacyDeletesTheKeyTreeAndTheFile) {
  ASSERT_TRUE(SeedLegacy("Setup", {Text("Path", "C:\\Corvane")}));
  // A key below a subkey matters because RegDeleteKeyA refuses a key that still has subkeys; the
  // removal has to work its way up from the deepest one.
  ASSERT_TRUE(SeedLegacy("Setup\\Deeper", {Text("Key", "1")}));
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFile(), CrLf({"[A]", "b=1", ""})));
  ASSERT_TRUE(LegacyKeyExists());

  OldUnstLog log;
  log.ReadLegacy();
  log.RemoveLegacy();
  EXPECT_FALSE(LegacyKeyExists());
  EXPECT_FALSE(testing_support::FileExists(LegacyFile()));

  // Nothing left to remove is not a fault.
  OldUnstLog again;
  // This log has read nothing, and neither source exists any more, so the call must cope with both
  // being absent.
  again.RemoveLegacy();
  EXPECT_FALSE(LegacyKeyExists());
}

// ---------------------------------------------------------------- restructuring

TEST_F(OldUnstLogTest, NsinetTreeMovesAndItsComponentsAreMarkedShared) {
  OldUnstLog log;
  log.SetBrandText("Corvane_ZuzeDU");
  log.SetValue("Install", "NSINET", "1");
  log.SetValue("NSINET", "NSINETServer", "1");
  // Written in lower case to show that the moves find their keys in any case. The directory
  // becomes "BaseDir" of a special section, while the component itself moves as a link from
  // "NSINET" to "NSP".
  log.SetValue("NSINET", "nsinetserverdir", "C:\\NSP\\Server");
  log.Restructure();

  EXPECT_EQ(Keys(log, "Install"), std::vector<std::string>{"NSP"});
  EXPECT_EQ(Get(log, "Install", "NSP"), "1");
  // Moving the last key away leaves the section standing, now empty.
  EXPECT_EQ(Keys(log, "NSINET"), std::vector<std::string>{});
  EXPECT_EQ(Get(log, "NSP", "NSPServer"), "1");
  EXPECT_EQ(Get(log, "NSINETServer_SPECIAL", "BaseDir"), "C:\\NSP\\Server");
  for (const char* special : {"NSP_Special", "NSPServer_Special"}) {
    EXPECT_EQ(Get(log, special, "Shared"), "1") << special;
    EXPECT_EQ(Get(log, special, "InstalledBy"), "Corvane_ZuzeDU") << special;
  }
  // The order records the steps: the directory was placed before the server link created "NSP",
  // and the special sections that mark the components as shared came last.
  EXPECT_EQ(SectionNames(log),
            (std::vector<std::string>{"Install", "NSINET", "NSINETServer_SPECIAL", "NSP",
                                      "NSP_Special", "NSPServer_Special"}));
}

TEST_F(OldUnstLogTest, SnapInsMoveBelowTheBrandedToolsComponent) {
  OldUnstLog log;
  log.SetBrandText("Corvane_ZuzeDU");
  log.SetValue("SnapIns", "SnapInsUnicenter", "1");
  log.Restructure();

  // The prefix is cut from the key, so "SnapInsUnicenter" becomes "Unicenter". The section is
  // still plain "Tools" at this point, although the link in "Install" already carries the brand.
  EXPECT_EQ(Get(log, "Tools", "Unicenter"), "1");
  EXPECT_EQ(Keys(log, "Install"), std::vector<std::string>{"Tools,Corvane_ZuzeDU"});
  EXPECT_EQ(Get(log, "Install", "Tools,Corvane_ZuzeDU"), "1");
  // Unlike the NSP components, those moved here are not marked as shared, so no special sections
  // arise.
  EXPECT_EQ(log.FindSection("Tools_Special"), nullptr);
  EXPECT_EQ(log.FindSection("Unicenter_Special"), nullptr);

  IniFile target;
  // Here the section name catches up with its link: "Tools" is qualified on its way into the
  // target, and no unqualified section may appear beside it.
  log.ConvertAll(target);
  EXPECT_EQ(Get(target, "Tools,Corvane_ZuzeDU", "Unicenter"), "1");
  EXPECT_EQ(Get(target, "Install", "Tools,Corvane_ZuzeDU"), "1");
  EXPECT_EQ(target.FindSection("Tools"), nullptr);
}

TEST_F(OldUnstLogTest, MovesFillTheBrandAndAMissingKeyChangesNothing) {
  OldUnstLog log;
  log.SetBrandText("B");
  log.SetValue("Install", "DrvCfg", "1");
  log.SetValue("Network", "networkdir", "C:\\Net");
  log.SetValue("Network", "PortCfg", "1");
  log.SetValue("NetSteward", "Dir", "kept");  // not the row's key
  log.Restructure();

  // The brand is filled into the new key, not into the section: "DrvCfg" leaves "Install" and
  // returns there as "DriverConfig,B" with its value unchanged.
  EXPECT_EQ(Get(log, "Install", "DriverConfig,B"), "1");
  EXPECT_EQ(Get(log, "Install", "DrvCfg"), kMissing);
  EXPECT_EQ(Get(log, "network_SPECIAL", "BaseDir"), "C:\\Net");
  EXPECT_EQ(Get(log, "Tools", "PortSetup,B"), "1");
  // The move into "Tools" links "Tools" below the root, which row 26 brands.
  EXPECT_EQ(Get(log, "Install", "Tools,B"), "1");
  EXPECT_EQ(Keys(log, "Network"), std::vector<std::string>{});
  EXPECT_EQ(Get(log, "NetSteward", "Dir"), "kept");
  EXPECT_EQ(log.FindSection("NetSteward_SPECIAL"), nullptr);

  // With an empty brand text the formats end in a bare comma.
  OldUnstLog unbranded;
  // Differs from MapSectionName(), which adds nothing for an empty brand: there "SnapIns" becomes
  // plain "Tools", here the link becomes "Tools,".
  unbranded.SetBrandText("");
  unbranded.SetValue("Install", "SnapIns", "1");
  unbranded.Restructure();
  EXPECT_EQ(Keys(unbranded, "Install"), std::vector<std::string>{"Tools,"});
}

TEST_F(OldUnstLogTest, PrinterChildIsDroppedFromLegacySourcesOnly) {
  OldUnstLog legacy;
  legacy.SetValue("Install", "Printer", "1");
  legacy.SetValue("Install", "Other", "");
  legacy.SetValue("Printer", "Status Monitor", "");
  legacy.SetValue("Printer_Files", "C:\\a", "1");
  legacy.Restructure();
  EXPECT_EQ(Keys(legacy, "Install"), std::vector<std::string>{"Other"});
  // The component goes as a whole: its link in "Install" and its own section together with the
  // keys in it. "Other" stays although its value is empty.
  EXPECT_EQ(legacy.FindSection("Printer"), nullptr);
  EXPECT_EQ(Get(legacy, "Printer_Files", "C:\\a"), "1");  // only the own section goes

  // In the recording log "Printer" is a component that was just recorded.
  OldUnstLog recording(PathOf(Scratch("CorFiles.usr")));
  recording.SetBrandText("");
  recording.SetValue("Install", "Printer", "");
  recording.SetValue("Printer", "Status Monitor", "");
  recording.Restructure();
  EXPECT_EQ(Get(recording, "Install", "Printer"), "");
  EXPECT_EQ(Get(recording, "Printer", "Status Monitor"), "");
}

TEST_F(OldUnstLogTest, MarkSharedFollowsBareLinksWithValueOneAndEndsOnCycles) {
  OldUnstLog log;
  log.SetBrandText("Corvane_ZuzeDU");
  // A link is followed when its value is exactly "1" and its name has no comma. Of the four below
  // "Install" that leaves "A"; the others fail on the comma, the empty value and the "2".
  log.SetValue("Install", "A", "1");
  log.SetValue("Install", "Branded,ZEB_ZuzeDU", "1");  // a qualified link
  log.SetValue("Install", "Generic", "");             // a generic-add link
  log.SetValue("Install", "Two", "2");
  log.SetValue("A", "B", "1");
  // Together with the link back from "B" this makes two cycles. The walk has to remember the
  // sections it has been to, in any case of their names, or it would not end.
  log.SetValue("A", "A", "1");  // links to itself
  log.SetValue("B", "a", "1");  // and back, in another case
  log.SetValue("A_Special", "InstalledBy", "Old_ZuzeDU,Older_ZuzeDU");
  log.SetValue("Generic", "Child", "1");
  log.MarkShared("Install");

  for (const char* special : {"A_Special", "B_Special"}) {
    // The brand replaces what stood in "InstalledBy"; the two older names in "A_Special" are not
    // kept beside it.
    EXPECT_EQ(Get(log, special, "Shared"), "1") << special;
    EXPECT_EQ(Get(log, special, "InstalledBy"), "Corvane_ZuzeDU") << special;
  }
  // "B_Special" is the one section that was added. "Generic" has no special section, and its child
  // "Child" was not reached either, although that link has the value "1".
  EXPECT_EQ(SectionNames(log),
            (std::vector<std::string>{"Install", "A", "B", "A_Special", "Generic", "B_Special"}));

  // A second pass walks the sections again.
  log.SetBrandText("ZEB_ZuzeDU");
  log.MarkShared("A");
  EXPECT_EQ(Get(log, "B_Special", "InstalledBy"), "ZEB_ZuzeDU");
  log.MarkShared("Missing");  // no such section: nothing happens
}

TEST_F(OldUnstLogTest, MarkSharedGoesDepthFirstAndAsDeepAsTheLinksGo) {
  // A child's links are marked before its parent's next key: the special
  // sections are appended in that order.
  OldUnstLog tree;
  tree.SetValue("Install", "A", "1");
  tree.SetValue("Install", "C", "1");
  tree.SetValue("A", "B", "1");
  tree.SetValue("C", "D", "1");
  tree.MarkShared("Install");
  // Depth first, "B" below "A" is marked before "C". Going level by level would have given A, C,
  // B, D.
  EXPECT_EQ(SectionNames(tree), (std::vector<std::string>{"Install", "A", "C", "A_Special", "B_Special",
                                                          "C_Special", "D_Special"}));

  // A chain of 20,000 links, marked on a thread with the stack a Windows
  // program's thread has by default.
  OldUnstLog chain;
  chain.SetValue("Install", "A0", "1");
  // Builds the links A0 to A1 and so on up to A19999 to A20000, so the last component is reached
  // after 20,000 steps below "A0".
  for (int i = 0; i < 20000; ++i) chain.SetValue("A" + std::to_string(i), "A" + std::to_string(i + 1), "1");
  // A walk that nested one call per link would need 20,000 frames on this stack. MarkShared() has
  // to finish without growing the stack with the depth of the tree.
  ASSERT_TRUE(testing_support::StackThread::Run(testing_support::StackThread::kWindowsDefault,
                                                [&] { chain.MarkShared("Install"); }));
  EXPECT_EQ(Get(chain, "A20000_Special", "Shared"), "1");
  // No brand text was set on this log, so the default "No_OEM" is what gets recorded.
  EXPECT_EQ(Get(chain, "A1_Special", "InstalledBy"), "No_OEM");
}

TEST_F(OldUnstLogTest, StartMenuEntriesBecomeStartSectionsOfTheirComponents) {
  OldUnstLog log;
  log.SetBrandText("Corvane_ZuzeDU");
  // Known entries are turned round: the old value, a path, becomes the key in the component's
  // start section, and the new value tells a folder ("2") from a link ("1").
  // "UpdateSoftwareFolder" thus gives "C:\\Menu\\Update" with "2" in "Scheduler_START".
  log.SetValue("StartMenu", "UpdateSoftwareFolder", "C:\\Menu\\Update");
  log.SetValue("StartMenu", "updatesoftwarelink", "C:\\Menu\\Update\\Update.lnk");
  log.SetValue("StartMenu", "Desktop", "");  // table row without a path
  log.SetValue("StartMenu", "TrayWatch", "C:\\Menu\\Tray.lnk");
  log.SetValue("StartMenu", "Unknown Empty", "");
  log.SetValue("StartMenu", "Unknown Link", "C:\\Menu\\Other.lnk");
  log.SetValue("StartMenu", "CORVANE", "Corvane Printers");
  log.Restructure();

  EXPECT_EQ(log.FindSection("StartMenu"), nullptr);
  EXPECT_EQ(Get(log, "Scheduler_START", "C:\\Menu\\Update"), "2");
  EXPECT_EQ(Get(log, "Scheduler_START", "C:\\Menu\\Update\\Update.lnk"), "1");
  EXPECT_EQ(Get(log, "TrayWatch_START", "C:\\Menu\\Tray.lnk"), "1");
  // The empty "Desktop" entry has no path that could serve as a key, so no start section is
  // created for it.
  EXPECT_EQ(log.FindSection("NetSteward_START"), nullptr);
  EXPECT_EQ(Get(log, "Uninstaller_Special,Corvane_ZuzeDU", "BaseGroup"), "Corvane Printers");
  // Unknown entries are collected in this section with key and value as they were, not turned
  // round. The one without a path is dropped.
  EXPECT_EQ(Keys(log, "Uninstaller_Start,Corvane_ZuzeDU"), std::vector<std::string>{"Unknown Link"});
  EXPECT_EQ(Get(log, "Uninstaller_Start,Corvane_ZuzeDU", "Unknown Link"), "C:\\Menu\\Other.lnk");
}

TEST_F(OldUnstLogTest, EmptyStartMenuGroupIsStillRecorded) {
  OldUnstLog log;
  log.SetBrandText("");
  log.SetValue("StartMenu", "corvane", "");
  log.Restructure();
  // An empty group name is stored, whereas other empty entries of the start menu are dropped.
  // Get() would return kMissing if the key were absent. The comma at the end of the section name
  // is what remains when the brand is empty.
  EXPECT_EQ(Get(log, "Uninstaller_Special,", "BaseGroup"), "");
  EXPECT_EQ(log.FindSection("Uninstaller_Start,"), nullptr);
  EXPECT_EQ(log.FindSection("StartMenu"), nullptr);
}

TEST_F(OldUnstLogTest, SchedulerDirectoryKeysMoveToTheSchedulerSpecialSection) {
  OldUnstLog log;
  log.SetValue("Scheduler_DIR", "SchedulerScheduleTaskName", "Corvane Update");
  log.SetValue("Scheduler_DIR", "scheduler_type", "");
  log.SetValue("Scheduler_DIR", "_dir", "C:\\Scheduler");
  log.SetValue("Scheduler_DIR", "unlisted", "dropped");
  log.Restructure();

  EXPECT_EQ(log.FindSection("Scheduler_DIR"), nullptr);
  // Two of four keys arrive, both under new names. The empty "scheduler_type" and the unlisted key
  // are lost together with the old section, so a key that should survive must have both a place in
  // the list and a value.
  EXPECT_EQ(Keys(log, "Scheduler_Special"), (std::vector<std::string>{"SchedulerTaskName", "BaseDir"}));
  EXPECT_EQ(Get(log, "Scheduler_Special", "SchedulerTaskName"), "Corvane Update");
  EXPECT_EQ(Get(log, "Scheduler_Special", "BaseDir"), "C:\\Scheduler");
}

TEST_F(OldUnstLogTest, FolderEntriesLeaveTheToolsLegacyStartSections) {
  OldUnstLog log;
  // The value marks a folder and is read as a number: " 2" and "2x" count as 2 and are removed.
  // The 20-digit value must not be mistaken for a 2 and stays, as does the link with "1".
  log.SetValue("PortCfg_START", "C:\\Menu\\Port", "2");
  log.SetValue("PortCfg_START", "C:\\Menu\\Port\\Port.lnk", "1");
  log.SetValue("PortCfg_START", "C:\\Menu\\Port\\Help", "2x");  // reads as 2
  log.SetValue("PortCfg_START", "C:\\Menu\\Port\\Big", "99999999999999999999");
  log.SetValue("JobLog_START", "C:\\Menu\\Job", " 2");
  log.SetValue("PanelVw_START", "C:\\Menu\\Panel", "2");  // not in the list
  log.Restructure();

  EXPECT_EQ(Keys(log, "PortCfg_START"),
            (std::vector<std::string>{"C:\\Menu\\Port\\Port.lnk", "C:\\Menu\\Port\\Big"}));
  // The section remains after its last entry has gone.
  EXPECT_EQ(Keys(log, "JobLog_START"), std::vector<std::string>{});
  EXPECT_EQ(Get(log, "PanelVw_START", "C:\\Menu\\Panel"), "2");
}

// ---------------------------------------------------------------- converting

TEST_F(OldUnstLogTest, LegacyDriverListIsSplitByBrand) {
  OldUnstLog log;
  // In a legacy list the value is the brand. "Generic" in any case stands for OEM; other text is
  // used as it is, with "_ZuzeDU" added. In the target the model stays the key and its value
  // becomes "1".
  log.SetValue("DriverList_Special", "Model 1", "Generic");
  log.SetValue("DriverList_Special", "Model 2", "ZEB");
  log.SetValue("DriverList_Special", "Model 3", "generic");
  IniFile target;
  log.ConvertAll(target);

  EXPECT_EQ(Keys(target, "DriverList_Special,OEM_ZuzeDU"), (std::vector<std::string>{"Model 1", "Model 3"}));
  EXPECT_EQ(Get(target, "DriverList_Special,OEM_ZuzeDU", "Model 1"), "1");
  EXPECT_EQ(Get(target, "DriverList_Special,ZEB_ZuzeDU", "Model 2"), "1");
  EXPECT_EQ(target.FindSection("DriverList_Special"), nullptr);
}

TEST_F(OldUnstLogTest, ADriverSectionThatCannotBeHadIsReportedAndSkipped) {
  DiagnosticCapture diagnostics(Scratch("diagnostics.log"));
  OldUnstLog log;
  log.SetValue("DriverList_Special", "Model 1", "ZEB");
  log.SetValue("DriverList_Special", "Model 2", "Corvane");
  RefusingTarget target;
  log.ConvertAll(target);

  // One line for the section that was refused, and the conversion goes on: "Model 2" of the other
  // brand still arrives, and the refused model is not put anywhere else.
  EXPECT_EQ(diagnostics.Lines(),
            std::vector<std::string>{
                "OldUnstLog::convert: could not create or find section: DriverList_Special,ZEB_ZuzeDU"});
  EXPECT_EQ(Get(target, "DriverList_Special,Corvane_ZuzeDU", "Model 2"), "1");
  EXPECT_EQ(target.GetSectionCount(), 1u);
}

TEST_F(OldUnstLogTest, ConvertAllMergesRenamedSectionsAndKeepsTheTargetsValues) {
  OldUnstLog log;
  log.SetBrandText("X");
  // The source name differs from the target's in wording and brand, the key in case. After
  // mapping, "c:\\A" meets the target's "C:\\a", whose spelling and value "1" both stay; "C:\\b"
  // is new and is appended.
  log.SetValue("Uninstaller Files", "c:\\A", "2");
  log.SetValue("Uninstaller Files", "C:\\b", "1");
  log.SetValue("Setup", "Path", "legacy");
  log.SetValue("Setup", "New", "legacy");
  IniFile target;
  target.SetValue("Uninstaller_FILES,X", "C:\\a", "1");
  target.SetValue("setup", "path", "current");

  log.ConvertAll(target);
  EXPECT_EQ(SectionNames(target), (std::vector<std::string>{"Uninstaller_FILES,X", "setup"}));
  EXPECT_EQ(Keys(target, "Uninstaller_FILES,X"), (std::vector<std::string>{"C:\\a", "C:\\b"}));
  EXPECT_EQ(Get(target, "Uninstaller_FILES,X", "C:\\a"), "1");
  EXPECT_EQ(Get(target, "Uninstaller_FILES,X", "C:\\b"), "1");
  // The target's spelling of the section and the key wins as well, and the new key follows the old
  // one.
  EXPECT_EQ(Keys(target, "setup"), (std::vector<std::string>{"path", "New"}));
  EXPECT_EQ(Get(target, "setup", "path"), "current");
  // The section took its current name in the converted document as well.
  EXPECT_EQ(SectionNames(log), (std::vector<std::string>{"Uninstaller_FILES,X", "Setup"}));
}

TEST_F(OldUnstLogTest, RecordingLogKeepsItsComponentsAndDriverList) {
  const std::string usr = Scratch("CorFiles.usr");
  const std::string content = CrLf({"[Install]", "Printer=", "",                            //
                                    "[Printer]", "Status Monitor=", "",                     //
                                    "[Printer_Files]", "C:\\Windows\\system32\\prnui.dll=1", "",  //
                                    "[DriverList_Special]", "Sample Laser 100=1", ""});
  ASSERT_TRUE(testing_support::WriteBytes(usr, content));

  OldUnstLog recording(PathOf(usr));
  recording.SetBrandText("");
  recording.ReadFile();
  IniFile target;
  recording.ConvertAll(target);
  ASSERT_TRUE(target.Write(Scratch("CorFiles.ulf")));
  // Compared byte for byte, so a recording log has to pass through reading, conversion and writing
  // with its order, empty values and line ends intact.
  EXPECT_EQ(testing_support::ReadBytes(Scratch("CorFiles.ulf")), content);

  // The same content from a legacy source loses the child and splits the
  // list by the values, which there are brands.
  ASSERT_TRUE(testing_support::WriteBytes(LegacyFile(), content));
  OldUnstLog legacy;
  legacy.SetBrandText("");
  legacy.ReadLegacy();
  IniFile legacyTarget;
  legacy.ConvertAll(legacyTarget);
  EXPECT_EQ(legacyTarget.FindSection("Printer"), nullptr);
  // The "1" that means "present" in a recording log is read as a brand name here, hence
  // "1_ZuzeDU". It shows why the kind of source must be chosen correctly when the log is
  // constructed.
  EXPECT_EQ(Get(legacyTarget, "DriverList_Special,1_ZuzeDU", "Sample Laser 100"), "1");
}

TEST_F(OldUnstLogTest, WholeLegacyLogConvertsIntoAnExistingTarget) {
  // "NSINET" is a key here, not a subkey, so reading leaves it alone and the later tree move
  // renames it to "NSP".
  ASSERT_TRUE(SeedLegacy("Install", {Text("NSINET", "1")}));
  ASSERT_TRUE(SeedLegacy("IconPath", {Text("UpdateSoftwareLink", "C:\\Menu\\Update.lnk"),
                                     Text("corvane", "Corvane Printers")}));
  ASSERT_TRUE(SeedLegacy("DriverList_Special", {Text("Model 1", "Generic")}));
  // A registry subkey "NSINET" would already carry its current name when
  // read; the legacy file keeps it, so the tree moves apply to it.
  ASSERT_TRUE(testing_support::WriteBytes(
      LegacyFile(), CrLf({"[NSINET]", "NSINETServer=1", "",  //
                          "[Uninstaller Files]", "C:\\Corvane\\unst.exe=1", "C:\\Corvane\\old.dll=1", ""})));

  IniFile target;
  // Both values are ones that the legacy log would set to "1"; they are given other contents so
  // that an overwrite would be noticed.
  target.SetValue("Install", "NSP", "kept");
  target.SetValue("Uninstaller_FILES,Corvane_ZuzeDU", "C:\\Corvane\\unst.exe", "2");

  OldUnstLog legacy;
  legacy.SetBrandText("Corvane_ZuzeDU");
  legacy.ReadLegacy();
  // Restructure() is not called separately here. The moves, the shared marks and the start menu
  // split must have taken place by the time the conversion returns.
  legacy.ConvertAll(target);

  EXPECT_EQ(Get(target, "Install", "NSP"), "kept");
  EXPECT_EQ(Get(target, "NSP", "NSPServer"), "1");
  EXPECT_EQ(Get(target, "NSP_Special", "Shared"), "1");
  // This entry went through two steps: the subkey "IconPath" was read as "StartMenu", and its link
  // then became a key of the scheduler's start section.
  EXPECT_EQ(Get(target, "Scheduler_START", "C:\\Menu\\Update.lnk"), "1");
  EXPECT_EQ(Get(target, "Uninstaller_Special,Corvane_ZuzeDU", "BaseGroup"), "Corvane Printers");
  EXPECT_EQ(Get(target, "DriverList_Special,OEM_ZuzeDU", "Model 1"), "1");
  EXPECT_EQ(Get(target, "Uninstaller_FILES,Corvane_ZuzeDU", "C:\\Corvane\\unst.exe"), "2");
  EXPECT_EQ(Get(target, "Uninstaller_FILES,Corvane_ZuzeDU", "C:\\Corvane\\old.dll"), "1");
  EXPECT_EQ(target.FindSection("StartMenu"), nullptr);
  EXPECT_EQ(target.FindSection("IconPath"), nullptr);
}

}  // namespace
