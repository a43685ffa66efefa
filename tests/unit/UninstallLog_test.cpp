// The uninstall log in memory: layout, components and items, read and save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/UninstallLog.h"
#include "support/TestMachine.h"
#include "support/WorkedExample.h"

using testing_support::CrLf;
using testing_support::DiagnosticCapture;
using testing_support::ReadBytes;

namespace {

// Exercises UninstallLog as a set of ini sections in memory, whose names are formed from
// component, item type and the brand in force. Tests fill a log through AddItem and AddComponent,
// or plant sections directly with GetOrAddSection, and then compare section names, keys and values
// in order. SetBrand is state that steers the calls after it, so its place between them is part of
// each test. Where the saved form matters, the log goes through Save and the file's bytes are
// compared, or it is read into a second log.
const char kCorvane[] = "Corvane_ZuzeDU";

// Gives each test a log path in its own scratch folder. The file does not exist until a test saves
// to it or writes it.
class UninstallLogTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    // The base goes first, since ScratchDir is used right after it.
    MachineTest::SetUp();
    logPath_.SetDirectory(ScratchDir().c_str());
    logPath_.SetFileName("CorFiles.usr");
  }

  // One recording cycle: read the file, set the qualifier, record, save.
  void Record(int type, const char* component, const char* item, const char* qualifier = "") {
    UninstallLog log;
    log.Read(logPath_);
    // The brand must be set before AddItem, which picks the section by it. The default empty
    // qualifier records the item without a brand.
    log.SetBrand(qualifier);
    log.AddItem(type, component, item);
    // A failed ASSERT here leaves only Record; the calling test goes on.
    ASSERT_TRUE(log.Save(logPath_));
  }

  std::string FileText() const { return ReadBytes(logPath_.FullPath()); }

  PathObject logPath_;
};

std::vector<std::string> Items(const CStdStringList& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// A missing section gives the same empty list as one without keys, so a test that has to tell them
// apart also looks at FindSection or SectionNames.
std::vector<std::string> Keys(const IniSection* section) {
  if (section == nullptr) return {};
  return std::vector<std::string>(section->Keys().begin(), section->Keys().end());
}

// Names come in the order the log holds them, which is the order in which the sections were first
// added or read; the comparisons depend on it.
std::vector<std::string> SectionNames(const IniFile& file) {
  std::vector<std::string> names;
  for (size_t i = 0; i < file.GetSectionCount(); ++i) names.push_back(file.GetSection(i)->GetName());
  return names;
}

// A missing section gives the empty text, just as an empty value does, so tests that care about
// the difference ask HasKey as well.
CStdString Value(const IniFile& file, const char* section, const char* key) {
  CStdString value;
  if (const IniSection* s = file.FindSection(section)) s->GetValue(key, value);
  return value;
}

}  // namespace

TEST_F(UninstallLogTest, WorkedExampleGivesTheFileByteForByte) {
  // With the block at the end this makes eight rounds of read, change and save, each on a new log,
  // so every entry has to survive being read back and written again. Rounds with and without a
  // brand alternate to show that the brand is not carried over by the file.
  Record(UninstallLog::ItemComponent, "Install", "Printer", kCorvane);
  Record(UninstallLog::ItemFile, "Printer", "C:\\Windows\\system32\\prnui.dll");
  Record(UninstallLog::ItemDirectory, "Printer", "C:\\Program Files\\Printer", kCorvane);
  Record(UninstallLog::ItemRegistry, "Printer", "HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer\\Path");
  Record(UninstallLog::ItemWholeRegistryKey, "Printer", "HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer");
  Record(UninstallLog::ItemComponent, "Printer", "Status Monitor", kCorvane);
  Record(UninstallLog::ItemStartLink, "Status Monitor", "Status Monitor.lnk", kCorvane);
  {
    UninstallLog log;
    log.Read(logPath_);
    log.SetBrand(kCorvane);
    // A special value has a key and a value of its own, which Record cannot pass, so the same
    // steps are written out here.
    EXPECT_TRUE(log.SetSpecialValue("DriverList", "Sample Laser 100", "1"));
    ASSERT_TRUE(log.Save(logPath_));
  }
  EXPECT_EQ(FileText(), testing_support::WorkedExampleLog());
}

TEST_F(UninstallLogTest, SectionNamesFollowSharedAndBrandedRules) {
  UninstallLog log;
  // The name is the component, a suffix for the type, then a comma and the brand. ItemDirectory of
  // Printer under Corvane_ZuzeDU gives "Printer_Files,Corvane_ZuzeDU", with the suffix that files
  // have too. ItemComponent adds no suffix, and Install never gets the brand part.
  struct Case {
    int type;
    const char* component;
    const char* qualifier;
    const char* section;
  } cases[] = {
      {UninstallLog::ItemComponent, "Install", kCorvane, "Install"},
      {UninstallLog::ItemFile, "Install", kCorvane, "Install_Files"},
      {UninstallLog::ItemFile, "Printer", "", "Printer_Files"},
      {UninstallLog::ItemDirectory, "Printer", kCorvane, "Printer_Files,Corvane_ZuzeDU"},
      {UninstallLog::ItemRegistry, "Printer", "ZEB_ZuzeDU", "Printer_Reg,ZEB_ZuzeDU"},
      {UninstallLog::ItemStartFolder, "Printer", "", "Printer_Start"},
      {UninstallLog::ItemSpecial, "", "", "_Special"},
      {UninstallLog::ItemService, "Spooler", "", "Spooler_Service"},
      {UninstallLog::ItemComponent, "", kCorvane, ",Corvane_ZuzeDU"},
      {UninstallLog::ItemComponent, "", "", ""},
  };
  for (const Case& c : cases) {
    // A new log for each case, so that neither a brand nor a section is left from the one before.
    UninstallLog fresh;
    fresh.SetBrand(c.qualifier);
    EXPECT_EQ(fresh.getSection(c.type, c.component), c.section) << c.component << "/" << c.type;
  }
}

TEST_F(UninstallLogTest, SharedMarkReadsAsAtoiOfOne) {
  // Only the leading number counts: blanks before it, a leading zero and whatever follows the
  // digits make no difference, so " 1", "01" and "1x" all mark the component, while "2" and "yes"
  // do not.
  struct Case {
    const char* value;
    bool shared;
  } cases[] = {{"1", true}, {" 1", true}, {"1x", true}, {"01", true}, {"1 ", true},
               {"", false}, {"0", false}, {"2", false},  {"yes", false}};
  for (const Case& c : cases) {
    UninstallLog log;
    // Planted directly, because SetSpecialValue refuses the key "Shared".
    log.GetOrAddSection("X_Special")->SetValue("Shared", c.value);
    EXPECT_EQ(log.isShared("X"), c.shared) << "'" << c.value << "'";
  }
  UninstallLog log;
  // Install counts as shared in any letter case, even in a log without a single section.
  EXPECT_TRUE(log.isShared("INSTALL"));
  log.GetOrAddSection("X_Special,Corvane_ZuzeDU")->SetValue("Shared", "1");
  EXPECT_FALSE(log.isShared("X"));  // only the unqualified section marks it
}

TEST_F(UninstallLogTest, InstallIsNeverQualifiedWhateverItsSpecialSectionSays) {
  for (const char* shared : {"0", "", "1"}) {
    UninstallLog log;
    log.GetOrAddSection("Install_Special")->SetValue("Shared", shared);
    log.SetBrand(kCorvane);
    // The lower-case spelling is deliberate: the rule for Install still applies, and the section
    // keeps the spelling passed.
    EXPECT_TRUE(log.AddItem(UninstallLog::ItemComponent, "install", "Printer"));
    EXPECT_TRUE(log.AddItem(UninstallLog::ItemFile, "Install", "C:\\a"));
    EXPECT_EQ(SectionNames(log), (std::vector<std::string>{"Install_Special", "install", "Install_Files"}))
        << "Shared=" << shared;
  }
}

TEST_F(UninstallLogTest, MarkingSharedRedirectsLaterItemsOnly) {
  UninstallLog log;
  log.SetBrand(kCorvane);
  EXPECT_TRUE(log.AddItem(UninstallLog::ItemFile, "X", "C:\\a"));
  // The mark is looked up at each AddItem, so it takes effect from here on. C:\a stays in the
  // branded section; nothing already recorded is moved.
  log.GetOrAddSection("X_Special")->SetValue("Shared", "1");
  EXPECT_TRUE(log.AddItem(UninstallLog::ItemFile, "X", "C:\\b"));
  EXPECT_EQ(Keys(log.FindSection("X_Files,Corvane_ZuzeDU")), (std::vector<std::string>{"C:\\a"}));
  EXPECT_EQ(Keys(log.FindSection("X_Files")), (std::vector<std::string>{"C:\\b"}));
}

TEST_F(UninstallLogTest, InvalidTypesAreReportedAndStoreNothing) {
  DiagnosticCapture diag(Scratch("diag.log"));
  UninstallLog log;
  // getSection reports the type and finds no section for it, and AddItem then returns false.
  for (int type : {9, 287, -1}) EXPECT_FALSE(log.AddItem(type, "Printer", "x"));
  EXPECT_EQ(diag.Lines(), (std::vector<std::string>{"UninstallLog::getSection: invalid item type 9",
                                                    "UninstallLog::getSection: invalid item type 287",
                                                    "UninstallLog::getSection: invalid item type -1"}));
  // Not even an empty section is left behind by the refused calls.
  EXPECT_EQ(log.GetSectionCount(), 0u);
}

TEST_F(UninstallLogTest, EmptyComponentOfTypeZeroNeedsAQualifier) {
  UninstallLog plain;
  // Without component and brand the section name would be empty, so there is nowhere to store the
  // child. A brand alone is enough, as the section ",Corvane_ZuzeDU" below shows.
  EXPECT_FALSE(plain.AddItem(UninstallLog::ItemComponent, "", "Child"));
  EXPECT_EQ(plain.GetSectionCount(), 0u);
  UninstallLog branded;
  branded.SetBrand(kCorvane);
  EXPECT_TRUE(branded.AddItem(UninstallLog::ItemComponent, "", "Child"));
  EXPECT_EQ(Keys(branded.FindSection(",Corvane_ZuzeDU")), (std::vector<std::string>{"Child"}));
}

TEST_F(UninstallLogTest, FileAndDirectoryShareOneKeyToldApartByValue) {
  UninstallLog log;
  EXPECT_TRUE(log.AddItem(UninstallLog::ItemFile, "P", "C:\\A"));
  // The key matches without regard to letter case, so no second one is made: it keeps its first
  // spelling, C:\A, and only its value turns to "2". From then on the path is listed as a
  // directory and no longer as a file.
  EXPECT_TRUE(log.AddItem(UninstallLog::ItemDirectory, "P", "c:\\a"));
  EXPECT_EQ(Keys(log.FindSection("P_Files")), (std::vector<std::string>{"C:\\A"}));
  EXPECT_EQ(Value(log, "P_Files", "C:\\A"), "2");
  EXPECT_TRUE(log.AddItem(UninstallLog::ItemFile, "P", "C:\\f"));
  CStdStringList files, dirs;
  log.GetItems(UninstallLog::ItemFile, "P", files);
  log.GetItems(UninstallLog::ItemDirectory, "P", dirs);
  EXPECT_EQ(Items(files), (std::vector<std::string>{"C:\\f"}));
  EXPECT_EQ(Items(dirs), (std::vector<std::string>{"C:\\A"}));
}

TEST_F(UninstallLogTest, SpecialListsJoinAndSplitAsStored) {
  // Adding leaves the stored text alone and appends after a comma without a blank: "A, B" and C
  // give "A, B,C", while "A," needs no second comma. An element already there in another letter
  // case changes nothing. Removing joins the list anew, so taking out a C that is not there still
  // turns "A, B" into "A,B".
  struct Case {
    bool add;
    const char* before;
    const char* element;
    const char* after;
  } cases[] = {
      {true, "A, B", "b", "A, B"},    {true, "A, B", "C", "A, B,C"}, {true, "A,", "C", "A,C"},
      {true, "", "C", "C"},           {false, "A, B", "C", "A,B"},   {false, "A, B", "a", "B"},
      {false, "A", "A", ""},          {false, "a,b", "C", "a,b"},
  };
  for (const Case& c : cases) {
    UninstallLog log;
    log.GetOrAddSection("T_Special")->SetValue("L", c.before);
    if (c.add) {
      log.AddToSpecialList("T", "L", c.element);
    } else {
      log.RemoveFromSpecialList("T", "L", c.element);
    }
    EXPECT_EQ(Value(log, "T_Special", "L"), c.after) << c.before << (c.add ? " + " : " - ") << c.element;
    // Removing the last element leaves an empty value, not a missing key.
    EXPECT_TRUE(log.FindSection("T_Special")->HasKey("L"));
  }
  UninstallLog log;
  log.SetSpecialValue("T", "L", "A, B");
  EXPECT_TRUE(log.IsInSpecialList("T", "L", "b"));
  EXPECT_FALSE(log.IsInSpecialList("T", "L", "C"));
  // A list that does not exist holds nothing, not even the empty element.
  EXPECT_FALSE(log.IsInSpecialList("T", "Missing", ""));
}

TEST_F(UninstallLogTest, AddComponentLinksSharedAndBrandedChildren) {
  DiagnosticCapture diag(Scratch("diag.log"));
  UninstallLog log;
  // The comparison with the parent ignores letter case, so "X" under "x" is refused as its own
  // child.
  EXPECT_FALSE(log.AddComponent("X", "x", false));
  EXPECT_TRUE(diag.Has("UninstallLog::AddComponent: X: cannot be the same as its parent"));
  // An empty parent counts as success but stores nothing, as the section count shows.
  EXPECT_TRUE(log.AddComponent("X", "", false));
  EXPECT_EQ(log.GetSectionCount(), 0u);

  log.SetBrand(kCorvane);
  EXPECT_TRUE(log.AddComponent("TypeKeeper", "Install", true));
  log.SetBrand("ZEB_ZuzeDU");
  EXPECT_TRUE(log.AddComponent("TypeKeeper", "Install", true));
  // The same brand installs the component a second time, which must neither repeat it in
  // InstalledBy nor add another link.
  EXPECT_TRUE(log.AddComponent("TypeKeeper", "Install", true));
  EXPECT_TRUE(log.AddComponent("Tool", "Install", false));
  // A shared child is linked once under its plain name, however many brands install it; one that
  // is not shared carries the brand in its key.
  EXPECT_EQ(Keys(log.FindSection("Install")), (std::vector<std::string>{"TypeKeeper", "Tool,ZEB_ZuzeDU"}));
  EXPECT_EQ(Value(log, "Install", "TypeKeeper"), "1");
  EXPECT_EQ(Value(log, "TypeKeeper_Special", "Shared"), "1");
  EXPECT_EQ(Value(log, "TypeKeeper_Special", "InstalledBy"), "Corvane_ZuzeDU,ZEB_ZuzeDU");
}

TEST_F(UninstallLogTest, ChildrenAreChosenByQualifier) {
  UninstallLog log;
  log.SetBrand(kCorvane);
  log.AddComponent("Shared1", "Install", true);
  log.AddComponent("Mine", "Install", false);
  log.SetBrand("ZEB_ZuzeDU");
  log.AddComponent("Theirs", "Install", false);
  // The name ends at the first comma and the qualifier at the second, with the blanks round both
  // dropped, so this is the child Spaced of Corvane_ZuzeDU.
  log.GetOrAddSection("Install")->SetValue("Spaced , Corvane_ZuzeDU , extra", "1");

  CStdStringList all, corvane, zeb;
  // With false only the children of the brand in force are listed. Shared1 is missing here because
  // its InstalledBy names Corvane_ZuzeDU alone.
  log.GetChildren("Install", zeb, false);
  log.GetChildren("Install", all, true);
  UninstallLog& same = log;
  same.SetBrand(kCorvane);
  same.GetChildren("Install", corvane, false);
  // The lists are ordered by name and not as recorded: Shared1 was added before Mine.
  EXPECT_EQ(Items(all), (std::vector<std::string>{"Mine", "Shared1", "Spaced", "Theirs"}));
  EXPECT_EQ(Items(corvane), (std::vector<std::string>{"Mine", "Shared1", "Spaced"}));
  EXPECT_EQ(Items(zeb), (std::vector<std::string>{"Theirs"}));
}

TEST_F(UninstallLogTest, RemoveComponentTakesTheFirstLinkBreadthFirstAndItsSections) {
  DiagnosticCapture diag(Scratch("diag.log"));
  // Install -> A, B; A -> Deep; B -> Target; Deep -> Target. Target is shared.
  UninstallLog unbranded;
  unbranded.AddItem(UninstallLog::ItemComponent, "Install", "A");
  unbranded.AddItem(UninstallLog::ItemComponent, "Install", "B");
  unbranded.AddItem(UninstallLog::ItemComponent, "A", "Deep");
  unbranded.AddItem(UninstallLog::ItemComponent, "Deep", "Target");
  unbranded.AddItem(UninstallLog::ItemComponent, "B", "Target");
  unbranded.AddItem(UninstallLog::ItemFile, "Target", "C:\\t.dll");
  // A branded section of the same component, planted to show that a removal without a brand leaves
  // it alone.
  unbranded.GetOrAddSection("Target_Files,Corvane_ZuzeDU")->SetValue("C:\\b.dll", "1");
  unbranded.GetOrAddSection("Target_Special")->SetValue("Shared", "1");

  // The search goes level by level from Install: A and B first, then Deep. The link in B is
  // therefore met first, although the one in Deep was recorded earlier, and only that one goes.
  EXPECT_TRUE(unbranded.RemoveComponent("Target", false));
  EXPECT_TRUE(diag.Has("- Component: Target"));
  EXPECT_EQ(Keys(unbranded.FindSection("B")), (std::vector<std::string>{}));        // found first
  EXPECT_EQ(Keys(unbranded.FindSection("Deep")), (std::vector<std::string>{"Target"}));  // kept
  // The section B stays although it is empty now. Target_Files and Target_Special are gone, while
  // the branded Target_Files remains.
  EXPECT_EQ(SectionNames(unbranded),
            (std::vector<std::string>{"Install", "A", "Deep", "B", "Target_Files,Corvane_ZuzeDU"}));

  // A component no link leads to gives false, as does a log without an Install section.
  EXPECT_FALSE(unbranded.RemoveComponent("Nowhere", false));
  UninstallLog empty;
  EXPECT_FALSE(empty.RemoveComponent("A", false));
}

TEST_F(UninstallLogTest, RemoveBrandedComponentCollectsOnlyItsQualifiersSections) {
  UninstallLog log;
  log.SetBrand(kCorvane);
  log.AddComponent("Tool", "Install", false);
  log.AddItem(UninstallLog::ItemFile, "Tool", "C:\\a");
  log.AddItem(UninstallLog::ItemSpecial, "Tool", "x");
  // This section and the next two are near misses: no brand, another brand, and a name that merely
  // begins with Tool. Matching by the start of the name alone would take them along.
  log.GetOrAddSection("Tool_Files")->SetValue("C:\\plain", "1");
  log.GetOrAddSection("Tool_Files,ZEB_ZuzeDU")->SetValue("C:\\zeb", "1");
  log.GetOrAddSection("Toolbox_Files,Corvane_ZuzeDU")->SetValue("C:\\other", "1");
  EXPECT_TRUE(log.RemoveComponent("Tool", false));
  EXPECT_EQ(SectionNames(log), (std::vector<std::string>{"Install", "Tool_Files", "Tool_Files,ZEB_ZuzeDU",
                                                         "Toolbox_Files,Corvane_ZuzeDU"}));
  // Qualifier only: just the InstalledBy entry goes.
  log.AddComponent("Fonts", "Install", true);
  // With true the brand is taken out of InstalledBy and the link under Install stays, even though
  // no brand is left in the list.
  EXPECT_TRUE(log.RemoveComponent("Fonts", true));
  EXPECT_EQ(Value(log, "Fonts_Special", "InstalledBy"), "");
  EXPECT_TRUE(log.FindSection("Install")->HasKey("Fonts"));
}

TEST_F(UninstallLogTest, ChangeComponentMovesAndRemovesTheEmptiedParentOnRequest) {
  for (bool removeEmpty : {false, true}) {
    DiagnosticCapture diag(Scratch("diag.log"));
    UninstallLog log;
    log.AddItem(UninstallLog::ItemComponent, "Install", "Tools");
    log.AddItem(UninstallLog::ItemComponent, "Tools", "TypeKeeper");
    // The link moves from Tools to Install, which leaves Tools without children; it is removed
    // only when removeEmpty is true.
    EXPECT_TRUE(log.ChangeComponent("TypeKeeper", "Tools", "Install", removeEmpty));
    EXPECT_EQ(Value(log, "Install", "TypeKeeper"), "1");
    EXPECT_EQ(log.FindSection("Install")->HasKey("Tools"), !removeEmpty);
    EXPECT_EQ(diag.Has("UninstallLog::ChangeComponent: need to remove Tools"), removeEmpty);
    if (removeEmpty) {
      // The line comes before the removal's own line.
      std::vector<std::string> lines = diag.Lines();
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[0], "UninstallLog::ChangeComponent: need to remove Tools");
      EXPECT_EQ(lines[1], "- Component: Tools");
    }
    // The move cannot be repeated, because Tools no longer holds TypeKeeper. A former parent that
    // does not exist is refused the same way.
    EXPECT_FALSE(log.ChangeComponent("TypeKeeper", "Tools", "Install", removeEmpty));
    EXPECT_FALSE(log.ChangeComponent("TypeKeeper", "Nowhere", "Install", removeEmpty));
  }
}

TEST_F(UninstallLogTest, InstalledStateWalksBrandsAndEndsOnCycles) {
  UninstallLog log;
  log.AddItem(UninstallLog::ItemComponent, "Install", "Printer");
  log.AddItem(UninstallLog::ItemComponent, "Install", "Tool,Corvane_ZuzeDU");
  log.AddItem(UninstallLog::ItemComponent, "Printer", "Monitor");
  // Printer is linked under Install without a brand, so the walk goes into the section "Printer"
  // and not into this one, and Hidden is never reached.
  log.GetOrAddSection("Printer,Corvane_ZuzeDU")->SetValue("Hidden", "");
  // A cycle: Monitor -> Loop -> Monitor, and Loop -> Printer.
  log.AddItem(UninstallLog::ItemComponent, "Monitor", "Loop");
  log.AddItem(UninstallLog::ItemComponent, "Loop", "Monitor");
  log.AddItem(UninstallLog::ItemComponent, "Loop", "Printer");

  EXPECT_TRUE(log.IsComponentInstalled("printer", false));
  EXPECT_TRUE(log.IsComponentInstalled("LOOP", false));
  EXPECT_TRUE(log.IsComponentInstalled("Tool", false));
  EXPECT_FALSE(log.IsComponentInstalled("Hidden", false));
  // Install is where the walk starts and not a child, so it counts as installed only once some
  // component links to it, as Loop does further down.
  EXPECT_FALSE(log.IsComponentInstalled("Install", false));
  // A name that is nowhere to be found forces the walk through everything it can reach, including
  // the cycle, so it ends only if components already visited are left out.
  EXPECT_FALSE(log.IsComponentInstalled("Nobody", false));
  EXPECT_FALSE(log.IsComponentInstalled("Tool", true));  // only the empty qualifier's children

  log.AddItem(UninstallLog::ItemComponent, "Loop", "Install");
  EXPECT_TRUE(log.IsComponentInstalled("Install", false));

  // With a brand in force, a child recorded without one is not the brand's.
  log.SetBrand("Corvane_ZuzeDU");
  EXPECT_TRUE(log.IsComponentInstalled("Tool", true));
  EXPECT_FALSE(log.IsComponentInstalled("Printer", true));
  EXPECT_TRUE(log.IsComponentInstalled("Printer", false));
}

// A child is named by its key up to the qualifier, blanks before the comma
// dropped; a shared child counts for a brand only when the brand installed
// it; a qualified component is looked up in its brand's section.
TEST_F(UninstallLogTest, InstalledStateNamesChildrenAsTheirListsDo) {
  UninstallLog log;
  log.SetBrand("Corvane_ZuzeDU");
  log.AddComponent("Common", "Install", true);  // shared, installed by this brand
  // The two blanks before the comma are not part of the name: the walk finds Scanner and goes on
  // in the section "Scanner,Corvane_ZuzeDU", where Driver is recorded.
  log.GetOrAddSection("Install")->SetValue("Scanner  ,Corvane_ZuzeDU", "1");
  log.GetOrAddSection("Install")->SetValue("Fax,Other_Brand", "1");
  log.GetOrAddSection("Scanner,Corvane_ZuzeDU")->SetValue("Driver,Corvane_ZuzeDU", "1");
  log.GetOrAddSection("Common")->SetValue("Helper", "1");  // recorded without a brand
  log.GetOrAddSection("Install")->SetValue("Other", "1");
  log.GetOrAddSection("Other_Special")->SetValue("Shared", "1");
  log.GetOrAddSection("Other_Special")->SetValue("InstalledBy", "Other_Brand");

  struct Case {
    const char* component;
    bool brandOnly;
    bool installed;
  };
  // Helper lies under a shared component that this brand installed, yet its own key names no
  // brand, so it is found only when brandOnly is false. Other is shared, but its InstalledBy names
  // another brand, with the same outcome. The name asked for is not trimmed: "Scanner  " finds
  // nothing although the key is written with those blanks.
  const Case cases[] = {
      {"Scanner", true, true},  {"scanner", false, true}, {"Driver", true, true}, {"Common", true, true},
      {"Helper", true, false},  {"Helper", false, true},  {"Fax", true, false},     {"Fax", false, true},   {"Other", true, false},
      {"Other", false, true},   {"Scanner  ", false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(log.IsComponentInstalled(c.component, c.brandOnly), c.installed)
        << c.component << (c.brandOnly ? " (this brand only)" : "");
}

TEST_F(UninstallLogTest, ReadMergesSectionsOfDifferentCase) {
  ASSERT_TRUE(testing_support::WriteBytes(
      logPath_.FullPath(), CrLf({"[Printer_Files]", "C:\\a=1", "", "[PRINTER_FILES]", "C:\\b=2", ""})));
  UninstallLog log;
  EXPECT_TRUE(log.Read(logPath_));
  // The two sections differ only in letter case, so they become one under the spelling met first,
  // and the keys of the second follow those of the first.
  EXPECT_EQ(SectionNames(log), (std::vector<std::string>{"Printer_Files"}));
  EXPECT_EQ(Keys(log.FindSection("printer_files")), (std::vector<std::string>{"C:\\a", "C:\\b"}));
  UninstallLog missing;
  PathObject nowhere;
  nowhere.SetDirectory(ScratchDir().c_str());
  nowhere.SetFileName("absent.usr");
  EXPECT_FALSE(missing.Read(nowhere));
}

TEST_F(UninstallLogTest, TextsThatCannotBeReadBackAreRefusedAndTheFileStaysUnchanged) {
  // Gives the file one ordinary entry, so an unchanged file can be told from an empty or missing
  // one.
  Record(UninstallLog::ItemFile, "Printer", "C:\\kept.dll");
  const std::string before = FileText();

  using Text = TextRefusal::Text;
  // text tells which part was refused, the section name or the key, and fault tells why. Written
  // as passed, the first item would come back as a section Install with the key Fake, and
  // "HKLM\Software\A=B" as a key that ends at its equals sign.
  struct Case {
    const char* what;
    int type;
    std::string component;
    std::string item;
    Text text;
    RoundTrip::Fault fault;
  } cases[] = {
      {"line feed in item", UninstallLog::ItemFile, "Printer", "C:\\a\n[Install]\nFake=1", Text::Key, RoundTrip::LineBreak},
      {"carriage return in item", UninstallLog::ItemFile, "Printer", "C:\\a\rb", Text::Key, RoundTrip::LineBreak},
      {"line feed in component", UninstallLog::ItemFile, "Printer]\n[Install", "C:\\a", Text::SectionName,
       RoundTrip::LineBreak},
      {"equals sign in key", UninstallLog::ItemRegistry, "Printer", "HKLM\\Software\\A=B", Text::Key,
       RoundTrip::EqualsSign},
      {"semicolon first", UninstallLog::ItemFile, "Printer", ";C:\\a", Text::Key, RoundTrip::CommentMark},
      {"hash first", UninstallLog::ItemFile, "Printer", "#C:\\a", Text::Key, RoundTrip::CommentMark},
      {"leading blank", UninstallLog::ItemFile, "Printer", " C:\\a", Text::Key, RoundTrip::OuterBlank},
      {"trailing blank", UninstallLog::ItemFile, "Printer", "C:\\a ", Text::Key, RoundTrip::OuterBlank},
      {"blank around component", UninstallLog::ItemFile, " Printer", "C:\\a", Text::SectionName, RoundTrip::OuterBlank},
      {"empty item", UninstallLog::ItemFile, "Printer", "", Text::Key, RoundTrip::Empty},
      {"NUL in item", UninstallLog::ItemFile, "Printer", std::string("C:\\a\0b", 6), Text::Key, RoundTrip::Nul},
      // The Windows profile functions would read these lines as section lines.
      {"bracket first", UninstallLog::ItemFile, "Printer", "[Setup] readme.txt", Text::Key, RoundTrip::SectionMark},
      {"bracket first, none closing", UninstallLog::ItemSpecial, "Printer", "[Setup", Text::Key,
       RoundTrip::SectionMark},
      {"bracketed child", UninstallLog::ItemComponent, "Install", "[Tools]", Text::Key, RoundTrip::SectionMark},
  };
  for (const Case& c : cases) {
    DiagnosticCapture diag(Scratch("diag.log"));
    UninstallLog log;
    log.Read(logPath_);
    EXPECT_FALSE(log.AddItem(c.type, c.component, c.item)) << c.what;
    ASSERT_EQ(diag.Lines().size(), 1u) << c.what;
    // rfind from position 0 matches only at the start of the line, so this checks the beginning
    // and leaves the rest of the message open.
    EXPECT_EQ(diag.Lines()[0].rfind("UninstallLog::AddItem: refused ", 0), 0u) << diag.Lines()[0];
    EXPECT_EQ(log.LastRefusal().text(), c.text) << c.what;
    EXPECT_EQ(log.LastRefusal().fault(), c.fault) << c.what;
    // The log can still be saved after a refusal, and equal bytes prove that no part of the
    // refused entry was stored.
    ASSERT_TRUE(log.Save(logPath_));
    EXPECT_EQ(FileText(), before) << c.what;
  }

  UninstallLog log;
  log.Read(logPath_);
  // Values have rules of their own: a pair of quotes round the whole value or a blank at either
  // end is refused, while quotes inside are accepted, as BaseDir in the next test shows.
  EXPECT_FALSE(log.SetSpecialValue("Printer", "Key", "\"quoted\""));
  EXPECT_TRUE(log.LastRefusal().quoted());
  EXPECT_FALSE(log.SetSpecialValue("Printer", "Key", " padded"));
  EXPECT_EQ(log.LastRefusal().text(), Text::Value);
  // Key and value are judged as the line they would form: "[Key=value]" has the shape of a section
  // line.
  EXPECT_FALSE(log.SetSpecialValue("Printer", "[Key", "value]"));
  EXPECT_TRUE(log.LastRefusal().readsAsSection());
  EXPECT_FALSE(log.AddComponent("Child\r\nX", "Install", false));
  EXPECT_FALSE(log.AddComponent("Child", "Par\nent", false));
  // The brand itself is checked as well, since it would be written into InstalledBy.
  log.SetBrand("Brand\n");
  EXPECT_FALSE(log.AddComponent("Fonts", "Install", true));
  // The refusal comes before any mark is stored, so no half-recorded shared component is left.
  EXPECT_EQ(log.FindSection("Fonts_Special"), nullptr);
  ASSERT_TRUE(log.Save(logPath_));
  EXPECT_EQ(FileText(), before);
}

TEST_F(UninstallLogTest, OrdinaryTextsAreStoredAsPassed) {
  const char* items[] = {"C:\\Program Files\\My App\\a b.dll", "C:\\[x]\\y;z#w", "C:\\caf\xE9\\\x80\x9F.txt",
                         "[Bracketed]", "\"", "a\"b\"", "C:\\x=", };
  UninstallLog log;
  for (const char* item : items) {
    // "=" cannot be read back; a leading "[" not by the Windows profile functions.
    bool storable = std::string(item).find('=') == std::string::npos && item[0] != '[';
    // Of the seven items "[Bracketed]" and "C:\x=" are refused and the other five come back below.
    // The brackets, semicolon and hash in the component name do no harm, as none of them stands
    // first.
    EXPECT_EQ(log.AddItem(UninstallLog::ItemFile, "App Name [1]; #2", item), storable) << item;
  }
  EXPECT_TRUE(log.SetSpecialValue("App", "BaseDir", "C:\\a \"b\" c"));
  ASSERT_TRUE(log.Save(logPath_));
  UninstallLog back;
  ASSERT_TRUE(back.Read(logPath_));
  EXPECT_EQ(Keys(back.FindSection("App Name [1]; #2_Files")),
            (std::vector<std::string>{"C:\\Program Files\\My App\\a b.dll", "C:\\[x]\\y;z#w",
                                      "C:\\caf\xE9\\\x80\x9F.txt", "\"", "a\"b\""}));
  EXPECT_EQ(back.GetSpecialValue("App", "BaseDir"), "C:\\a \"b\" c");
}

// "Shared" and "InstalledBy" mark a shared component in its "_Special"
// section: recorded as a special item or a driver name they would make it
// one, so they are refused in any letter case, and the file stays as it was.
TEST_F(UninstallLogTest, KeysWithAMeaningOfTheirOwnAreRefusedAsSpecialItems) {
  Record(UninstallLog::ItemFile, "Printer", "C:\\kept.dll");
  const std::string before = FileText();
  // The whole key is compared without regard to letter case, so "Shared1", "Not Shared" and
  // "InstalledByX" are ordinary keys.
  struct Case {
    const char* key;
    bool refused;
  } cases[] = {
      {"Shared", true},       {"SHARED", true},      {"shared", true},   {"InstalledBy", true},
      {"installedby", true},  {"INSTALLEDBY", true}, {"Shared ", true},  {" InstalledBy", true},
      {"Shared1", false},     {"Not Shared", false}, {"Installed By", false}, {"InstalledByX", false},
      {"Sh\xC4red", false},
  };
  for (const Case& c : cases) {
    // Three ways lead to a "_Special" section: a special item, and a driver name in either of the
    // two driver lists. Each has to refuse the same keys.
    for (int way = 0; way < 3; ++way) {
      DiagnosticCapture diag(Scratch("diag.log"));
      UninstallLog log;
      log.Read(logPath_);
      log.SetBrand(kCorvane);
      const bool stored = way == 0   ? log.AddItem(UninstallLog::ItemSpecial, "Printer", c.key)
                          : way == 1 ? log.SetSpecialValue("DriverList", c.key, "1")
                                     : log.SetSpecialValue("DriverListNew", c.key, "1");
      EXPECT_EQ(stored, !c.refused) << c.key << " way " << way;
      // An accepted key is never saved here, so the file stays as it was for the cases that
      // follow.
      if (!c.refused) continue;
      EXPECT_EQ(diag.Lines().size(), 1u) << c.key << " way " << way;
      EXPECT_EQ(log.LastRefusal().text(), TextRefusal::Text::Key) << c.key;
      // Blanks at the ends are a fault of the text before any meaning.
      const bool blank = std::string(c.key).find(' ') != std::string::npos;
      EXPECT_EQ(log.LastRefusal().meaningOfItsOwn(), !blank) << c.key;
      if (!blank) {
        EXPECT_STREQ(log.LastRefusal().Describe(), "is a key with a meaning of its own in the log") << c.key;
      }
      ASSERT_TRUE(log.Save(logPath_));
      EXPECT_EQ(FileText(), before) << c.key << " way " << way;
    }
  }
  // Asked directly, the check drops blanks and tabs at the ends itself; in the calls above such a
  // key is already refused for its blanks.
  EXPECT_TRUE(UninstallLog::HasMeaningOfItsOwn(" shared\t"));
  EXPECT_FALSE(UninstallLog::HasMeaningOfItsOwn("BaseDir"));
  // A shared component still gets its marks, and other special values are kept.
  UninstallLog log;
  log.SetBrand(kCorvane);
  // AddComponent sets both marks itself, so the refusal concerns only keys that callers pass in.
  EXPECT_TRUE(log.AddComponent("Fonts", "Install", true));
  EXPECT_EQ(Value(log, "Fonts_Special", "Shared"), "1");
  EXPECT_EQ(Value(log, "Fonts_Special", "InstalledBy"), kCorvane);
  EXPECT_TRUE(log.SetSpecialValue("Fonts", "BaseDir", "C:\\Fonts"));
}

// The driver lists belong to brands: whatever their "_Special" sections hold,
// each brand's drivers go to and are read from its own list.
TEST_F(UninstallLogTest, TheDriverListsAreNeverShared) {
  for (const char* list : {"DriverList", "DriverListNew", "driverlist", "DRIVERLISTNEW"}) {
    UninstallLog log;
    // The mark has to be planted, as SetSpecialValue would refuse it; it stands for a log that
    // already holds one.
    log.GetOrAddSection(std::string(list) + "_Special")->SetValue("Shared", "1");
    EXPECT_FALSE(log.isShared(list)) << list;
    EXPECT_TRUE(log.sharedComponents().empty()) << list;
    log.SetBrand(kCorvane);
    // The brand part is added in spite of the mark, and the list's name keeps the letter case
    // passed.
    EXPECT_EQ(log.getSection(UninstallLog::ItemSpecial, list), std::string(list) + "_Special,Corvane_ZuzeDU");
    EXPECT_TRUE(log.SetSpecialValue(list, "Laser B", "1"));
    EXPECT_EQ(Value(log, (std::string(list) + "_Special,Corvane_ZuzeDU").c_str(), "Laser B"), "1") << list;
  }
  UninstallLog log;
  log.GetOrAddSection("DriverListX_Special")->SetValue("Shared", "1");
  EXPECT_TRUE(log.isShared("DriverListX"));  // only the two lists themselves
}
