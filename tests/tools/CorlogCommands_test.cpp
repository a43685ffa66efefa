// The commands for uninstaller authors and support engineers: remove forgets
// a component under the lock; owner, list and verify read the log as the
// next query would consolidate it and change nothing.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "ToolTest.h"
#include "support/RegistryValues.h"
#include "system/Mutex.h"

#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

using Json = nlohmann::json;
using testing_support::RegistrySeed;
using tool_testing::ToolResult;

namespace {

// Runs remove, owner, list, verify and show against a prepared log and compares their whole
// output, their exit codes and what stays in the log. WriteProducts lays down a consolidated log
// (Ulf), while the add commands write to the recording log (Usr). remove merges the second into
// the first before it takes anything out; the reading commands take in both and leave the
// recording log where it is. Two tests hold the mutex of this name themselves to make a command
// time out, so it has to be the very name corlog waits for.
const char kLockName[] = "8FD1B0BE-2E6D-4286-8B48-81FE97526E8D-CorLog";

// Two products sharing a runtime, a child only one of them links, a shared
// component of two brands, and a brand's drivers.
std::vector<std::string> ProductsUlf() {
  // Product A and Product B both link Runtime, but only Product A links Only A, so removing
  // Product A must take Only A and leave Runtime. Product A has unbranded sections and one under
  // Corvane, which lets a removal by brand take a part of it. TypeKeeper keeps its brands in
  // InstalledBy instead of in section names. Several tests compare whole outputs, in the order of
  // these sections, so a change here changes what they expect.
  return {"[Install]", "Product A=", "Product B=", "TypeKeeper=1", "",
          "[Product A]", "Runtime=", "Only A=", "",
          "[Product A_Files]", "C:\\A\\a.dll=1", "",
          "[Product A_Start,Corvane_ZuzeDU]", "C:\\Start\\A.lnk=1", "",
          "[Product B]", "Runtime=", "",
          "[Runtime_Files]", "C:\\R\\r.dll=1", "",
          "[Only A_Files]", "C:\\OA\\x.dll=1", "",
          "[TypeKeeper_Special]", "Shared=1", "InstalledBy=Corvane_ZuzeDU,ZEB_ZuzeDU", "",
          "[TypeKeeper_Files]", "C:\\TK\\t.ttf=1", "",
          "[DriverList_Special,Corvane_ZuzeDU]", "Laser A=1", "Laser B=1", ""};
}

// Ends each line with LF, the form in which the tool's output is compared; the logs are compared
// with CR LF.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace

class CommandsTest : public ToolTest {
 protected:
  // A failed ASSERT in here leaves only this method: the failure is recorded, but the test that
  // called it runs on.
  void WriteProducts() { ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), CrLf(ProductsUlf()))); }
};

TEST_F(CommandsTest, RemoveForgetsAComponentItsOwnChildrenAndTheNamedDrivers) {
  WriteProducts();
  // In the order the tool reports them: the component with its sections, the link to it, then the
  // child that nothing reaches any more, and the named driver last. The names have the log's
  // spelling although the command is given "product a" and "laser a". The two entries of [Product
  // A] are its links to Runtime and Only A.
  const std::vector<std::string> removed = {
      "component Product A",
      "section [Product A] (2 entries)",
      "section [Product A_Files] (1 entry)",
      "section [Product A_Start,Corvane_ZuzeDU] (1 entry)",
      "link Install -> Product A",
      "component Only A",
      "section [Only A_Files] (1 entry)",
      "driver Laser A (DriverList, brand Corvane)",
  };
  std::vector<std::string> wouldRemove;
  // The dry run and the real one are both checked against the same list, with only the words in
  // front changed, so the two cannot drift apart.
  for (const std::string& line : removed) wouldRemove.push_back("would remove: " + line);
  wouldRemove.push_back("dry run: the log was not changed");

  // A dry run prints the same and changes nothing. (--driver takes one name.)
  ToolResult dry = Run({"remove", "--driver", "laser a", "product a", "--dry-run"});
  EXPECT_EQ(dry.exitCode, 0);
  EXPECT_EQ(dry.out, Lines(wouldRemove));
  EXPECT_EQ(Ulf(), CrLf(ProductsUlf()));

  // The component comes before --driver here and after it in the dry run; both orders must work.
  ToolResult result = Run({"remove", "product a", "--driver", "laser a"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  std::vector<std::string> done;
  for (const std::string& line : removed) done.push_back("removed: " + line);
  EXPECT_EQ(result.out, Lines(done));
  // The runtime stays: Product B still links it.
  EXPECT_EQ(Ulf(), CrLf({"[Install]", "Product B=", "TypeKeeper=1", "",
                         "[Product B]", "Runtime=", "",
                         "[Runtime_Files]", "C:\\R\\r.dll=1", "",
                         "[TypeKeeper_Special]", "Shared=1", "InstalledBy=Corvane_ZuzeDU,ZEB_ZuzeDU", "",
                         "[TypeKeeper_Files]", "C:\\TK\\t.ttf=1", "",
                         "[DriverList_Special,Corvane_ZuzeDU]", "Laser B=1", ""}));
  // The queries must agree with the bytes above: Runtime is still reached through Product B, and
  // only the named driver of the brand is gone.
  EXPECT_EQ(Run({"installed", "Product A"}).out, "no\n");
  EXPECT_EQ(Run({"installed", "Runtime"}).out, "yes\n");
  EXPECT_EQ(Run({"drivers", "--brand", "Corvane"}).out, "Laser B\n");

  // Then nothing is left of it.
  ToolResult again = Run({"remove", "Product A"});
  // Exit code 1 says there was nothing to remove. Other tests here meet 2 for a name that is
  // refused, 3 for a lock that was not had and 4 for a machine folder that cannot be used.
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "corlog: remove: no component \"Product A\" in the log\n");
}

// Children linked under a brand (as setup programs link them) sit in the
// parent's brand section, which the query does not follow: they go once the
// tree no longer reaches them, and stay while another product links them.
TEST_F(CommandsTest, RemoveTakesTheChildrenItLinkedUnderABrand) {
  // Printer alone links Status Monitor, while Printer and Scanner both link Common, and all the
  // links are made under a brand. The file of Common is recorded without one.
  const std::vector<std::vector<std::string>> recordings = {
      {"add", "Install", "Printer", "--type", "component", "--brand", "Corvane"},
      {"add", "Printer", "Status Monitor", "--type", "component", "--brand", "Corvane"},
      {"add", "Status Monitor", "Status Monitor.lnk", "--type", "start-link", "--brand", "Corvane"},
      {"add", "Install", "Scanner", "--type", "component", "--brand", "Corvane"},
      {"add", "Printer", "Common", "--type", "component", "--brand", "Corvane"},
      {"add", "Scanner", "Common", "--type", "component", "--brand", "Corvane"},
      {"add-file", "Common", "C:\\common.dll"},
  };
  for (const std::vector<std::string>& args : recordings) ASSERT_EQ(Run(args).exitCode, 0) << args[2];

  ToolResult result = Run({"remove", "Printer"});
  EXPECT_EQ(result.exitCode, 0);
  // The two entries of Printer's brand section are its links to Status Monitor and Common. Common
  // is not among the removed, since Scanner's brand section still links it.
  EXPECT_EQ(result.out, Lines({"removed: component Printer", "removed: section [Printer,Corvane_ZuzeDU] (2 entries)",
                               "removed: link Install -> Printer", "removed: component Status Monitor",
                               "removed: section [Status Monitor_Start,Corvane_ZuzeDU] (1 entry)"}));
  // Common counts as not installed although Scanner links it, because the query does not follow
  // brand sections. So remove cannot go by "installed" when it decides whether a child may go; it
  // has to look at the brand links as well.
  EXPECT_EQ(Run({"list"}).out, Lines({"Scanner: installed; brands: Corvane; no items",
                                      "Common: not installed; brands: none; 1 file"}));

  result = Run({"remove", "Scanner"});
  EXPECT_EQ(result.exitCode, 0);
  // With Scanner goes the last link to Common, so this time Common is taken too.
  EXPECT_EQ(result.out, Lines({"removed: component Scanner", "removed: section [Scanner,Corvane_ZuzeDU] (1 entry)",
                               "removed: link Install -> Scanner", "removed: component Common",
                               "removed: section [Common_Files] (1 entry)"}));
  // The [Install] section stays in the log even when nothing is linked in it.
  EXPECT_EQ(Ulf(), CrLf({"[Install]", ""}));
}

TEST_F(CommandsTest, RemoveWithABrandTakesOnlyThatBrandsPart) {
  WriteProducts();
  ToolResult result = Run({"remove", "Product A", "--brand", "Corvane"});
  EXPECT_EQ(result.exitCode, 0);
  // Only the section under Corvane goes. The link from Install and the unbranded sections stay,
  // which is why Product A still counts as installed.
  EXPECT_EQ(result.out, Lines({"removed: component Product A (brand Corvane)",
                               "removed: section [Product A_Start,Corvane_ZuzeDU] (1 entry)"}));
  EXPECT_EQ(Run({"installed", "Product A"}).out, "yes\n") << "its unbranded part is still there";

  // A shared component stays while another brand that installed it remains.
  result = Run({"remove", "TypeKeeper", "--brand", "zeb"});
  // The brand of a shared component is an entry in its InstalledBy list, so here a name is taken
  // out of that list and no section is removed. "zeb" matches whatever its case and is reported as
  // ZEB.
  EXPECT_EQ(result.out, Lines({"removed: component TypeKeeper (brand ZEB)",
                               "removed: brand ZEB from the brands that installed TypeKeeper"}));
  // "Corvane_ZuzeDU,ZEB_ZuzeDU" must become "Corvane_ZuzeDU" with the line end right behind it, so
  // no comma may be left over.
  EXPECT_NE(Ulf().find("InstalledBy=Corvane_ZuzeDU\r\n"), std::string::npos);
  // ZEB is no longer in the list, so a second removal finds nothing and exits with 1.
  EXPECT_EQ(Run({"remove", "TypeKeeper", "--brand", "ZEB"}).exitCode, 1);
  result = Run({"remove", "TypeKeeper", "--brand", "Corvane"});
  EXPECT_EQ(result.exitCode, 0);
  // Once the last brand is gone the whole component goes: its link in [Install], its mark and its
  // files. The name may not occur anywhere in the log.
  EXPECT_EQ(Ulf().find("TypeKeeper"), std::string::npos) << Ulf();

  // The log's own parts are not components to remove.
  for (const char* own : {"Install", "driverlist"}) {
    // The names are matched whatever their case: "driverlist" is refused as well.
    ToolResult refused = Run({"remove", own});
    EXPECT_EQ(refused.exitCode, 2) << own;
    EXPECT_NE(refused.err.find("is part of the log itself"), std::string::npos) << refused.err;
  }
}

TEST_F(CommandsTest, RemoveConsolidatesFirstAndWaitsForTheLock) {
  // These two calls write the recording log only, which lets the checks below tell whether a
  // consolidation took place.
  ASSERT_EQ(Run({"add", "Install", "P", "--type", "component"}).exitCode, 0);
  ASSERT_EQ(Run({"add-file", "P", "C:\\p.dll"}).exitCode, 0);
  {
    Mutex lock(kLockName);
    // Waits for no time at all: if something else holds the lock, the test stops here instead of
    // checking a lock it does not own.
    ASSERT_TRUE(lock.Wait(0));
    ToolResult locked = Run({"remove", "P"});
    // The recording log is still there and no consolidated log was made, so remove has to have the
    // lock before it consolidates, not just before it removes.
    EXPECT_EQ(locked.exitCode, 3);
    EXPECT_EQ(locked.out, "");
    EXPECT_EQ(locked.err, "corlog: remove: the log lock was not had within 3 seconds; nothing was removed\n");
    EXPECT_TRUE(Exists(UsrPath()));
    EXPECT_FALSE(Exists(UlfPath()));
    // The next remove needs the lock and would time out just as this one did.
    lock.Release();
  }
  ToolResult result = Run({"remove", "P"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_FALSE(Exists(UsrPath())) << "the recording log was consolidated first";
  // Both the link and the file of P came from the recording log, so they had to be merged before
  // they could be removed.
  EXPECT_EQ(Ulf(), CrLf({"[Install]", ""}));
}

// The reading commands read under the log lock; without it they still read,
// and say so, as the queries do.
TEST_F(CommandsTest, AReadingCommandSaysWhenItReadWithoutTheLock) {
  ASSERT_EQ(Run({"add", "Install", "P", "--type", "component"}).exitCode, 0);
  {
    // Held for the whole run of show, so the command waits its three seconds in vain.
    Mutex lock(kLockName);
    ASSERT_TRUE(lock.Wait(0));
    ToolResult result = Run({"show"});
    // Unlike remove, which gives up with 3, a reading command changes nothing and goes on. P is
    // shown although it stands only in the recording log.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("    - P (nothing recorded)\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "corlog: show: the log lock was not had within 3 seconds; read from the logs as they are\n");
    lock.Release();
  }
#ifndef _WIN32
  // A machine folder that is a plain file holds no log to read: named as the
  // failure, and nothing is shown.
  const std::string plain = standin::MapPath(Scratch("plain"));
  // The test's helper takes the scratch name, while --machine is given the host's path of the same
  // file.
  ASSERT_TRUE(testing_support::WriteBytes(Scratch("plain"), "not a folder"));
  const std::string note = ": the machine folder " + plain + " is not a folder; nothing is shown\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"show"}, {"list"}, {"owner", "C:\\x"}, {"verify"}}) {
    // --machine is an option of corlog itself and stands before the command.
    std::vector<std::string> command = {"--machine", plain};
    command.insert(command.end(), args.begin(), args.end());
    ToolResult result = Run(command);
    EXPECT_EQ(result.exitCode, 4) << args[0];
    EXPECT_EQ(result.out, "") << args[0];
    EXPECT_EQ(result.err, "corlog: " + args[0] + note) << args[0];
  }
#endif
}

// A merged source that has to stay after the consolidation (here a legacy
// key with a value that cannot be read; elsewhere a log another program
// holds) is merged again by the next query and would bring the component
// back: remove says so and removes nothing.
TEST_F(CommandsTest, RemoveTakesNothingOutThatTheNextQueryWouldMergeBack) {
  const std::string key = "Software\\Corvane\\UnstLog";
  // A value of this length is not wholly read, so the key has to stay after the merge; that is the
  // state this test needs.
  const std::string tooLong(2000, 'x');
  // Starts from a key that holds nothing but the values written next.
  ASSERT_TRUE(testing_support::DeleteKeyTree(HKEY_LOCAL_MACHINE, key));
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, key + "\\Install", "Legacy Tool", "1"));
  // One value can be read and the other cannot. The one bad value is enough to keep the whole key,
  // and with it the component.
  ASSERT_TRUE(Seed().Holds(HKEY_LOCAL_MACHINE, key + "\\Legacy Tool_Files",
                           {RegistrySeed::Text("C:\\Legacy\\a.exe", "1"),
                            RegistrySeed::Text("C:\\Legacy\\b.exe", tooLong)}));
  ToolResult result = Run({"remove", "Legacy Tool"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "corlog: remove: HKEY_LOCAL_MACHINE\\" + key +
                            " stays after the consolidation (in use, or not wholly read), so the next query would"
                            " merge it again; nothing was removed\n");
  // The component must still be found: a removal that the next merge undoes would have reported a
  // success that did not last.
  EXPECT_EQ(Run({"installed", "Legacy Tool"}).out, "yes\n");
}

TEST_F(CommandsTest, OwnerNamesTheComponentsThatRecordedAnItemOfAnyKind) {
  WriteProducts();
  // Recorded on top of the written log, so owner has to read the consolidated and the recording
  // log together.
  ASSERT_EQ(Run({"add-reg", "Product B", "HKEY_LOCAL_MACHINE\\Software\\B\\Path"}).exitCode, 0);
  // The path Runtime already has, in other letter case. Both components own it, and each is
  // reported with its own spelling.
  ASSERT_EQ(Run({"add-file", "Product B", "C:\\R\\R.DLL"}).exitCode, 0);
  struct Case {
    std::vector<std::string> items;
    std::string out;
    int exitCode;
  };
  // An item is matched whatever its case, and its owners come in the order of the log: Product B
  // before Runtime. One item without an owner makes the exit code 1 although the owners of the
  // others are still printed.
  const Case cases[] = {
      {{"c:\\r\\r.dll"}, "Product B: file C:\\R\\R.DLL\nRuntime: file C:\\R\\r.dll\n", 0},
      {{"C:\\Start\\A.lnk"}, "Product A (brand Corvane): Start-menu link C:\\Start\\A.lnk\n", 0},
      {{"hkey_local_machine\\software\\b\\path"}, "Product B: registry entry HKEY_LOCAL_MACHINE\\Software\\B\\Path\n", 0},
      {{"Laser B"}, "DriverList (brand Corvane): special item Laser B\n", 0},
      {{"C:\\A\\a.dll", "C:\\nothing"}, "Product A: file C:\\A\\a.dll\n", 1},
      {{"Shared"}, "", 1},  // a shared component's mark is no item
  };
  for (const Case& c : cases) {
    ToolResult result = Run([&] {
      std::vector<std::string> args = {"owner"};
      args.insert(args.end(), c.items.begin(), c.items.end());
      return args;
    }());
    EXPECT_EQ(result.exitCode, c.exitCode) << c.items[0];
    EXPECT_EQ(result.out, c.out) << c.items[0];
    // A message goes to the error output exactly when some item has no owner.
    EXPECT_EQ(result.err.empty(), c.exitCode == 0) << result.err;
  }
  EXPECT_EQ(Run({"owner", "C:\\nothing"}).err, "corlog: owner: no component recorded \"C:\\nothing\"\n");
  EXPECT_TRUE(Exists(UsrPath())) << "owner consolidates nothing";
}

TEST_F(CommandsTest, ListGivesEveryComponentLinkedOrNot) {
  WriteProducts();
  // Orphan has a file but no link to it, and Branded Child below is linked only under a brand.
  // Both must be listed and neither counts as installed.
  ASSERT_EQ(Run({"add-file", "Orphan", "C:\\O\\o.dll"}).exitCode, 0);
  ASSERT_EQ(Run({"add", "Product B", "Branded Child", "--type", "component", "--brand", "Generic"}).exitCode, 0);
  ToolResult result = Run({"list"});
  EXPECT_EQ(result.exitCode, 0);
  // Product B has an unbranded part and the link made with the brand Generic, which is listed as
  // OEM. TypeKeeper shows the brands of its InstalledBy list, and its mark is not counted as an
  // item.
  EXPECT_EQ(result.out, Lines({"Product A: installed; brands: none, Corvane; 1 file, 1 Start-menu link",
                               "Product B: installed; brands: none, OEM; no items",
                               "Runtime: installed; brands: none; 1 file",
                               "Only A: installed; brands: none; 1 file",
                               "TypeKeeper: installed; shared, installed by Corvane, ZEB; 1 file",
                               "Orphan: not installed; brands: none; 1 file",
                               "Branded Child: not installed; nothing recorded"}));
  // With these arguments the parser returns a discarded value instead of throwing, so output that
  // is not JSON fails at the next line.
  Json json = Json::parse(Run({"list", "--json"}).out, nullptr, false);
  ASSERT_FALSE(json.is_discarded());
  EXPECT_EQ(json["formatVersion"], 2);
  // An ASSERT, since the checks below pick components by position, up to index 5.
  ASSERT_EQ(json["components"].size(), 7u);
  const Json& a = json["components"][0];
  EXPECT_EQ(a["name"], "Product A");
  EXPECT_EQ(a["installed"], true);
  EXPECT_EQ(a["shared"], false);
  // The empty string stands for the unbranded part, which the text output calls "none".
  EXPECT_EQ(a["brands"], Json::array({"", "Corvane"}));
  // The qualifiers are the names as they stand in the section headers, so Corvane appears here as
  // Corvane_ZuzeDU.
  EXPECT_EQ(a["qualifiers"], Json::array({"", "Corvane_ZuzeDU"}));
  // Every kind has its count even when it is zero, so a reader of the JSON need not check whether
  // a key is there.
  EXPECT_EQ(a["counts"], Json::parse(R"({"files": 1, "directories": 0, "registryEntries": 0, "registryKeys": 0,
                                         "startLinks": 1, "startFolders": 0, "special": 0, "services": 0})"));
  // A shared component has its brands from InstalledBy, in the order of that list.
  EXPECT_EQ(json["components"][4]["brands"], Json::array({"Corvane", "ZEB"}));
  EXPECT_EQ(json["components"][4]["shared"], true);
  EXPECT_EQ(json["components"][5]["installed"], false);
}

TEST_F(CommandsTest, VerifyReportsWhatNoLongerExistsOnTheMachine) {
  const std::string dir = Scratch("app");
  // The folder, the file and the registry value are really made, so that everything recorded for
  // App exists at first and can then be taken away step by step.
  ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
  ASSERT_TRUE(testing_support::WriteBytes(dir + "\\a.dll", "x"));
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, "Software\\CorlogVerify", "InstallDir", "x"));
  ASSERT_EQ(Run({"add", "Install", "App", "--type", "component"}).exitCode, 0);
  ASSERT_EQ(Run({"add-file", "App", dir + "\\a.dll"}).exitCode, 0);
  ASSERT_EQ(Run({"add-dir", "App", dir}).exitCode, 0);
  ASSERT_EQ(Run({"add-reg", "App", "HKEY_LOCAL_MACHINE\\Software\\CorlogVerify\\InstallDir"}).exitCode, 0);
  // Recorded with the short root name; verify must resolve it, and it reports the key as it was
  // recorded.
  ASSERT_EQ(Run({"add-key", "App", "HKLM\\Software\\CorlogVerify"}).exitCode, 0);
  ASSERT_EQ(Run({"add", "App", "Marker", "--type", "special"}).exitCode, 0);  // names nothing to check
  // Belongs to another component and never exists. A verify of App must leave it out; only the run
  // over all components may report it.
  ASSERT_EQ(Run({"add-file", "Other", "C:\\surely\\not\\there.dll"}).exitCode, 0);

  ToolResult result = Run({"verify", "app"});
  EXPECT_EQ(result.exitCode, 0);
  // The four are the file, the directory, the registry entry and the key. Marker is a special item
  // and is not counted.
  EXPECT_EQ(result.out, "4 items checked, 0 missing\n");
  EXPECT_EQ(result.err, "");

  ASSERT_TRUE(DeleteFileA((dir + "\\a.dll").c_str()));
  ASSERT_TRUE(Seed().LacksValue(HKEY_LOCAL_MACHINE, "Software\\CorlogVerify", "InstallDir"));
  result = Run({"verify", "App"});
  EXPECT_EQ(result.exitCode, 1);
  // The folder and the key still exist without their contents, so only the file and the value are
  // missing, while the count of checked items stays at 4.
  EXPECT_EQ(result.out, Lines({"App: missing file " + dir + "\\a.dll",
                               "App: missing registry entry HKEY_LOCAL_MACHINE\\Software\\CorlogVerify\\InstallDir",
                               "4 items checked, 2 missing"}));
  ASSERT_TRUE(Seed().LacksKey(HKEY_LOCAL_MACHINE, "Software\\CorlogVerify"));
  // A folder can be removed only when it is empty, which is why a.dll had to be deleted before.
  ASSERT_TRUE(RemoveDirectoryA(dir.c_str()));
  result = Run({"verify"});
  EXPECT_EQ(result.exitCode, 1);
  // The four items of App and the one of Other make 5, and none of them is left.
  EXPECT_EQ(result.out, Lines({"App: missing file " + dir + "\\a.dll", "App: missing directory " + dir,
                               "App: missing registry entry HKEY_LOCAL_MACHINE\\Software\\CorlogVerify\\InstallDir",
                               "App: missing whole registry key HKLM\\Software\\CorlogVerify",
                               "Other: missing file C:\\surely\\not\\there.dll", "5 items checked, 5 missing"}))
      << "every component, in the order of the log";

  ToolResult unknown = Run({"verify", "Nothing"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "corlog: verify: no component \"Nothing\" in the log\n");
  EXPECT_TRUE(Exists(UsrPath())) << "verify consolidates nothing";
}

#ifndef _WIN32
// Only the commands that record make a machine folder: on one that is not
// there a reading command has no log to read, says so, and makes none.
TEST_F(CommandsTest, ReadingCommandsMakeNoMachineWhereThereIsNone) {
  // A name in the scratch folder under which nothing was made, in the host's form that --machine
  // takes.
  const std::string missing = standin::MapPath(Scratch("no-machine"));
  for (const std::vector<std::string>& c :
       std::vector<std::vector<std::string>>{{"show"}, {"list"}, {"owner", "C:\\x"}, {"verify"}}) {
    std::vector<std::string> args = {"--machine", missing};
    args.insert(args.end(), c.begin(), c.end());
    ToolResult result = Run(args);
    EXPECT_EQ(result.exitCode, 4) << c[0];
    EXPECT_EQ(result.out, "") << c[0];
    EXPECT_EQ(result.err, "corlog: " + c[0] + ": the machine folder " + missing + " does not exist; nothing is shown\n");
    // Checked after each command, so that a command that made the folder is named, and the next
    // does not find it there unnoticed.
    EXPECT_FALSE(testing_support::FileExists(Scratch("no-machine"))) << c[0];
  }
}
#endif
