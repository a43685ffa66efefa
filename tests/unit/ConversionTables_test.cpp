// The fixed conversion tables: their sizes, the rows that must stay as they
// are, the shapes of the tool rows, and the properties the conversion relies
// on (distinct legacy names, no move that undoes itself).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/CStdString.h"
#include "legacy/ConversionTables.h"

namespace {

// The size check has to come first: the subtraction is unsigned and would wrap for a text shorter
// than the ending, and compare would then throw std::out_of_range. An empty ending matches every
// text.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// No size check is needed here, because compare cuts the count to what the text has. "Net" against
// "Network " is compared as the three letters it has and does not match.
bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// Goes through CStdString, so names are folded by the string class and not by a rule of the test's
// own. The result serves as a set key and as an argument of StartsWith.
std::string Folded(const char* text) { return CStdString(text).Folded(); }

}  // namespace

// The counts are written as literals because the tests below address rows by position. A row added
// or removed shows up here first, and the positions in the other tests then have to be adjusted
// with it.
TEST(ConversionTablesTest, EveryTableHasItsNumberOfRowsBeforeTheEndingRow) {
  EXPECT_EQ(ConversionTables::MoveCount(), 26u);
  EXPECT_EQ(ConversionTables::StartMenuCount(), 23u);
  EXPECT_EQ(ConversionTables::SchedulerKeyCount(), 3u);
  EXPECT_EQ(ConversionTables::FolderEntrySectionCount(), 6u);
  EXPECT_EQ(ConversionTables::SectionNameCount(), 81u);
  EXPECT_EQ(ConversionTables::BrandedPrefixCount(), 6u);
  // Each ends with an empty row, which is what the walks stop at.
  EXPECT_STREQ(ConversionTables::Moves()[26].section, "");
  // The index equals the count, since rows start at 0: 23 rows take 0 to 22, and the ending row is
  // number 23.
  EXPECT_STREQ(ConversionTables::StartMenu()[23].legacyKey, "");
  EXPECT_STREQ(ConversionTables::SchedulerKeys()[3].legacyKey, "");
  EXPECT_STREQ(ConversionTables::FolderEntrySections()[6], "");
  EXPECT_STREQ(ConversionTables::SectionNames()[81].legacyName, "");
  EXPECT_STREQ(ConversionTables::BrandedPrefixes()[6], "");
}

// Pins content and position together, so that reordering the table fails even when no text
// changes.
TEST(ConversionTablesTest, FixedMoveRowsStandInTheirPlaces) {
  struct Fixed {
    size_t row;  // 1-based, as the rows are numbered
    const char* texts[4];
  };
  // The four texts are section, key, new section and new key. Rows 1 to 3, 7, 15 and 17 to 22 are
  // left out here and have only their shapes checked in the next test.
  const Fixed fixed[] = {
      {4, {"NetSteward", "Directory", "NetSteward_SPECIAL", "BaseDir"}},
      {5, {"NSINET", "nsinetserverdir", "NSINETServer_SPECIAL", "BaseDir"}},
      {6, {"NSINET", "nsinetclientdir", "NSINETClientNew_SPECIAL", "BaseDir"}},
      {8, {"Install", "NSINET", "Install", "NSP"}},
      {9, {"NSINET", "NSINETClientNew", "NSP", "NSPClient"}},
      {10, {"NSINET", "NSINETServer", "NSP", "NSPServer"}},
      {11, {"NSINET", "NSINETSrvWDPWin", "NSPServer", "WINDOWSWDP"}},
      {12, {"NSINET", "NSINETSrvWDPUnix", "NSPServer", "UnixWDP"}},
      {13, {"NSINET", "NSINETSrvWebClient", "NSPServer", "WebClient"}},
      {14, {"NSINET", "NSINETSrvNSMessenger", "NSPServer", "Messenger"}},
      {16, {"Install", "SnapIns", "Install", "Tools,%s"}},
      {23, {"SnapIns", "SnapInsHPOpenView", "Tools", "HPOpenview"}},
      {24, {"SnapIns", "SnapInsUnicenter", "Tools", "Unicenter"}},
      {25, {"Install", "Printer", "", ""}},
      {26, {"Install", "Tools", "Install", "Tools,%s"}},
  };
  const MoveRow* moves = ConversionTables::Moves();
  for (const Fixed& f : fixed) {
    // Turns the 1-based number into an index: row 4 is moves[3].
    const MoveRow& row = moves[f.row - 1];
    SCOPED_TRACE("row " + std::to_string(f.row));
    EXPECT_STREQ(row.section, f.texts[0]);
    EXPECT_STREQ(row.key, f.texts[1]);
    EXPECT_STREQ(row.newSection, f.texts[2]);
    EXPECT_STREQ(row.newKey, f.texts[3]);
  }
}

TEST(ConversionTablesTest, ToolMoveRowsHaveTheirShapes) {
  const MoveRow* moves = ConversionTables::Moves();
  // Rows 1 to 3: a tool's directory key becomes the base directory of its
  // current "_SPECIAL" section; one of the three is the "Network" section.
  bool network = false;
  // The flag is gathered over all three rows, so the "Network" row may stand at any of the three
  // places.
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_TRUE(EndsWith(moves[i].newSection, "_SPECIAL"));
    EXPECT_STREQ(moves[i].newKey, "BaseDir");
    network = network || std::string(moves[i].section) == "Network";
  }
  EXPECT_TRUE(network);
  // Row 7: a tool's legacy link under "Install" becomes its branded link.
  EXPECT_STREQ(moves[6].section, "Install");
  EXPECT_STREQ(moves[6].newSection, "Install");
  EXPECT_TRUE(EndsWith(moves[6].newKey, ",%s"));
  // Row 15: a tool below "Network" moves below "Tools", branded.
  EXPECT_STREQ(moves[14].section, "Network");
  EXPECT_STREQ(moves[14].newSection, "Tools");
  EXPECT_TRUE(EndsWith(moves[14].newKey, ",%s"));
  // Rows 17 to 22: snap-ins move below "Tools", three of six branded.
  int branded = 0;
  // Indexes 16 to 21 are rows 17 to 22. Only the number of branded rows is fixed, not which of the
  // six they are.
  for (size_t i = 16; i < 22; ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_STREQ(moves[i].section, "SnapIns");
    EXPECT_TRUE(StartsWith(moves[i].key, "SnapIns"));
    EXPECT_STREQ(moves[i].newSection, "Tools");
    if (EndsWith(moves[i].newKey, ",%s")) ++branded;
  }
  EXPECT_EQ(branded, 3);
}

// The new section and key together serve as a format string with the brand as its single argument.
// A second conversion, or one other than "%s", would read an argument that was not passed or read
// it as the wrong type.
TEST(ConversionTablesTest, NoMoveFormatsAnythingButTheBrandOrUndoesItself) {
  for (size_t i = 0; i < ConversionTables::MoveCount(); ++i) {
    const MoveRow& row = ConversionTables::Moves()[i];
    SCOPED_TRACE("row " + std::to_string(i + 1));
    for (const char* text : {row.section, row.key, row.newSection, row.newKey}) {
      // Looking at percent[1] is valid even for a percent sign at the very end, because the
      // terminating zero follows it. That case fails the check for 's', and so does "%%".
      const char* percent = std::strchr(text, '%');
      if (percent != nullptr) {
        EXPECT_EQ(percent[1], 's') << text;
        // The search goes on behind the first percent sign, so in "Tools,%s" it sees only "s" and
        // finds nothing.
        EXPECT_EQ(std::strchr(percent + 1, '%'), nullptr) << text;
      }
    }
    // A move onto its own key would set the value and then remove it; with
    // an empty brand text "%s" vanishes, so compare with it removed as well.
    for (const char* brand : {"", "Corvane_ZuzeDU"}) {
      CStdString from = CStdString(row.section) + "\\" + row.key;
      // Row 16 goes from "Install\SnapIns" to "Install\Tools," with the empty brand and to
      // "Install\Tools,Corvane_ZuzeDU" with the other. Row 25 has no target, which gives a lone
      // backslash that equals no source.
      CStdString to = CStdString::Format((std::string(row.newSection) + "\\" + row.newKey).c_str(), brand);
      // Compared without regard to case, so a target that differs from its source only in its
      // letters' case also counts as the same key.
      EXPECT_FALSE(from.EqualsNoCase(to)) << brand;
    }
  }
}

TEST(ConversionTablesTest, FixedStartMenuRowsAndToolRows) {
  const StartMenuRow* rows = ConversionTables::StartMenu();
  // Each entry holds the legacy key, the new section and the item value of one row, in table
  // order. The loop bound below is the number of entries and has to change together with them.
  const char* fixed[][3] = {
      {"UpdateSoftwareLink", "Scheduler_START", "1"},
      {"UpdateSoftwareFolder", "Scheduler_START", "2"},
      {"NetSteward", "NetSteward_START", "2"},
      {"NetSteward Printer Utility", "NetSteward_START", "1"},
      {"Contacting Corvane", "NetSteward_START", "1"},
      {"NetSteward Read Me", "NetSteward_START", "1"},
      {"UniCenter", "NetSteward_START", "2"},
      {"Add Support", "NetSteward_START", "1"},
      {"Remove Support", "NetSteward_START", "1"},
      {"UniCenter Read Me", "NetSteward_START", "1"},
      {"Desktop", "NetSteward_START", "1"},
      {"Startmenu", "NetSteward_START", "1"},
  };
  for (size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_STREQ(rows[i].legacyKey, fixed[i][0]);
    EXPECT_STREQ(rows[i].newSection, fixed[i][1]);
    EXPECT_STREQ(rows[i].itemValue, fixed[i][2]);
  }
  // The other eleven fill the start sections of three tools, 3, 4 and 4 rows.
  std::map<std::string, int> perSection;
  std::vector<std::string> order;
  for (size_t i = 12; i < 23; ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_TRUE(EndsWith(rows[i].newSection, "_START"));
    // The fields are turned into std::string first, because == on two C strings would compare
    // addresses instead of texts.
    EXPECT_TRUE(std::string(rows[i].itemValue) == "1" || std::string(rows[i].itemValue) == "2");
    // A section met for the first time is inserted with 0, so the old value is 0 exactly once per
    // section. That puts each section into the order list once, in the order of the table.
    if (perSection[rows[i].newSection]++ == 0) order.push_back(rows[i].newSection);
  }
  // Stops the test when there are not three sections, since the lines below index the list. The
  // counts 3, 4 and 4 make up the 11 rows from index 12 to 22.
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(perSection[order[0]], 3);
  EXPECT_EQ(perSection[order[1]], 4);
  EXPECT_EQ(perSection[order[2]], 4);
}

TEST(ConversionTablesTest, SchedulerKeysAndBrandedPrefixes) {
  const KeyRenameRow* keys = ConversionTables::SchedulerKeys();
  EXPECT_STREQ(keys[0].legacyKey, "schedulerscheduletaskname");
  EXPECT_STREQ(keys[0].newKey, "SchedulerTaskName");
  EXPECT_STREQ(keys[1].legacyKey, "scheduler_type");
  EXPECT_STREQ(keys[1].newKey, "SchedulerType");
  EXPECT_STREQ(keys[2].legacyKey, "_dir");
  EXPECT_STREQ(keys[2].newKey, "BaseDir");

  // The prefixes count from 0, so the two fixed ones are the second and the third. The others only
  // have to pass the loop below.
  const char* const* prefixes = ConversionTables::BrandedPrefixes();
  EXPECT_STREQ(prefixes[1], "Uninstaller");
  EXPECT_STREQ(prefixes[2], "Tools");
  // A prefix that matched the driver list would qualify it, and the split by
  // brand would never see it.
  for (size_t i = 0; i < ConversionTables::BrandedPrefixCount(); ++i) {
    // Both sides are folded, so a prefix that differs only in case would be caught too. An empty
    // prefix would match every name and fail here as well.
    EXPECT_FALSE(StartsWith(Folded(ConversionTables::kDriverList), Folded(prefixes[i]))) << prefixes[i];
  }
}

TEST(ConversionTablesTest, LegacyNamesAreDistinctWithoutRegardToCase) {
  std::set<std::string> names;
  for (size_t i = 0; i < ConversionTables::SectionNameCount(); ++i) {
    // insert reports false in second when the folded name is already in the set, so the message
    // names the later row of a pair. Two names that differ only in case count as duplicates.
    EXPECT_TRUE(names.insert(Folded(ConversionTables::SectionNames()[i].legacyName)).second)
        << ConversionTables::SectionNames()[i].legacyName;
  }
  std::set<std::string> keys;
  for (size_t i = 0; i < ConversionTables::StartMenuCount(); ++i) {
    EXPECT_TRUE(keys.insert(Folded(ConversionTables::StartMenu()[i].legacyKey)).second)
        << ConversionTables::StartMenu()[i].legacyKey;
  }
  // "corvane" is handled apart from the table and must not be shadowed by it.
  EXPECT_EQ(keys.count("corvane"), 0u);
}

TEST(ConversionTablesTest, FixedSectionNameRowsAndToolRowShapes) {
  const SectionNameRow* rows = ConversionTables::SectionNames();
  // The map's key is the 1-based row number and its value the legacy and the current name. Row 81
  // is therefore read from rows[80].
  const std::map<size_t, std::pair<const char*, const char*>> fixed = {
      {1, {"Uninstaller Files", "Uninstaller_FILES"}},
      {3, {"Uninstaller Registries_REG", "Uninstaller_REG"}},
      {12, {"NetSteward Managewise Files", "NetSteward_FILES"}},
      {13, {"NSINET", "NSP"}},
      {24, {"NSINETSrvWebClient_FILES", "WebClient_FILES"}},
      {27, {"Network Registry Entries", "network_REG"}},
      {28, {"Network Files", "network_FILES"}},
      {39, {"Network Osprey Files", "osprey_FILES"}},
      {78, {"IconPath", "StartMenu"}},
      {79, {"SnapIns", "Tools"}},
      {80, {"Drivers_Files", "Uninstaller_Files"}},
      {81, {"Drivers_Reg", "Uninstaller_Reg"}},
  };
  for (const auto& f : fixed) {
    SCOPED_TRACE("row " + std::to_string(f.first));
    EXPECT_STREQ(rows[f.first - 1].legacyName, f.second.first);
    EXPECT_STREQ(rows[f.first - 1].currentName, f.second.second);
  }
  // Rows 25 and 26: a client component's "Files" and "Registry Entries".
  EXPECT_TRUE(EndsWith(rows[24].legacyName, " Files"));
  EXPECT_TRUE(EndsWith(rows[24].currentName, "_FILES"));
  EXPECT_TRUE(EndsWith(rows[25].legacyName, " Registry Entries"));
  EXPECT_TRUE(EndsWith(rows[25].currentName, "_REG"));
  // Rows 40 to 77: "Network <tool> Files", or a legacy tool name with one of
  // the four suffixes, each to the current section with the same suffix.
  for (size_t i = 39; i < 77; ++i) {
    const std::string legacy = rows[i].legacyName;
    const std::string current = rows[i].currentName;
    SCOPED_TRACE("row " + std::to_string(i + 1) + ": " + legacy);
    if (StartsWith(legacy, "Network ")) {
      EXPECT_TRUE(EndsWith(legacy, " Files"));
      EXPECT_TRUE(EndsWith(current, "_FILES"));
      // These names end in " Files" with a blank, so none of the underscore suffixes below would
      // match and the final check would fail for them.
      continue;
    }
    bool matched = false;
    // None of the four suffixes is the ending of another, so at most one matches a name. The
    // comparison is exact, and a suffix in other letters, such as "_Files", leaves the row
    // unmatched.
    for (const char* suffix : {"_FILES", "_REG", "_SPECIAL", "_START"}) {
      if (EndsWith(legacy, suffix)) {
        EXPECT_TRUE(EndsWith(current, suffix));
        matched = true;
      }
    }
    EXPECT_TRUE(matched);
  }
}

// Collects the legacy names ending in "_START" from the section name table and looks up each
// folder entry section among them. Nothing is folded here, so the two tables must spell a name
// with the same letters.
TEST(ConversionTablesTest, FolderEntrySectionsAreLegacyStartSectionsOfTools) {
  std::set<std::string> legacyStart;
  for (size_t i = 0; i < ConversionTables::SectionNameCount(); ++i) {
    std::string name = ConversionTables::SectionNames()[i].legacyName;
    if (EndsWith(name, "_START")) legacyStart.insert(name);
  }
  for (size_t i = 0; i < ConversionTables::FolderEntrySectionCount(); ++i) {
    EXPECT_EQ(legacyStart.count(ConversionTables::FolderEntrySections()[i]), 1u)
        << ConversionTables::FolderEntrySections()[i];
  }
}

// The texts are compared to the letter, including the trailing commas of the two names that carry
// one and the leading underscore of the suffix. The driver list format takes one text: "Generic"
// gives "DriverList_Special,Generic_ZuzeDU".
TEST(ConversionTablesTest, FixedNames) {
  EXPECT_STREQ(ConversionTables::kInstall, "Install");
  EXPECT_STREQ(ConversionTables::kStartMenu, "StartMenu");
  EXPECT_STREQ(ConversionTables::kStartMenuGroupKey, "corvane");
  EXPECT_STREQ(ConversionTables::kUninstallerSpecial, "Uninstaller_Special,");
  EXPECT_STREQ(ConversionTables::kBaseGroup, "BaseGroup");
  EXPECT_STREQ(ConversionTables::kUninstallerStart, "Uninstaller_Start,");
  EXPECT_STREQ(ConversionTables::kSchedulerDir, "Scheduler_DIR");
  EXPECT_STREQ(ConversionTables::kScheduler, "Scheduler");
  EXPECT_STREQ(ConversionTables::kSpecialSuffix, "_Special");
  EXPECT_STREQ(ConversionTables::kShared, "Shared");
  EXPECT_STREQ(ConversionTables::kInstalledBy, "InstalledBy");
  EXPECT_STREQ(ConversionTables::kLinked, "1");
  EXPECT_STREQ(ConversionTables::kDriverList, "DriverList_Special");
  EXPECT_STREQ(ConversionTables::kGenericBrand, "Generic");
  EXPECT_STREQ(ConversionTables::kOemBrand, "OEM");
  EXPECT_STREQ(ConversionTables::kDriverListFormat, "DriverList_Special,%s_ZuzeDU");
}
