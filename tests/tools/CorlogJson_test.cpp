// The JSON documents of installed, drivers, verify and remove, read as a
// script reads them: one UTF-8 document, indented, a line feed at its end,
// with exactly the fields the README lists, in that order and of those
// types; nothing on stdout where the command answered nothing (2, 3, 4); and
// -q, which leaves the exit status alone.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "ToolTest.h"
#include "log/RecordingLock.h"
#include "support/HeldFile.h"
#include "system/Mutex.h"

using tool_testing::ToolProcess;
using tool_testing::ToolResult;
using Json = nlohmann::ordered_json;

namespace {

// The same name in two encodings: commands are given it in UTF-8, while WriteLog stores it with
// the single byte E9. Finding it and printing it back in a document therefore takes a conversion
// in each direction.
const char kCafeUtf8[] = "Caf\xC3\xA9";
const char kCafeAnsi[] = "Caf\xE9";  // as code page 1252 holds it

// The member names in the order the document wrote them. That works because Json is ordered_json
// here; plain nlohmann::json sorts its keys, and a field in the wrong place would go unnoticed.
std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// The document of a run: parsed, and written as the README says.
Json Document(const ToolResult& result) {
  // rfind with position 0 matches at the very start only, so this pins the two-space indent and
  // formatVersion as the first field, which parsing alone would not show.
  EXPECT_EQ(result.out.rfind("{\n  \"formatVersion\": 2,\n", 0), 0u) << result.out;
  EXPECT_EQ(result.out.substr(result.out.size() - 2), "}\n") << result.out;
  // With exceptions off, bad text gives a discarded value instead of a throw, so the check below
  // can print the raw output. Anything but white space after the closing brace also makes the
  // parse fail, which is how a second document would be caught.
  Json json = Json::parse(result.out, nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << result.out;
  return json;
}

}  // namespace

// SetUp only creates the one file that exists on disk; each test calls WriteLog itself, and may
// call it again to start over from the same log.
class JsonTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    present_ = Scratch("present.dll");
    ASSERT_TRUE(testing_support::WriteBytes(present_, "x"));
  }

  // App: a file that is there and one that is gone, and under OEM a folder
  // that is gone; Runtime: shared, installed by OEM and ZEB; the drivers of
  // OEM in both lists, and one without a brand.
  void WriteLog() {
    // Fills the consolidated log only. A test that needs something waiting in the recording log
    // has to put it there, by an add command or by writing UsrPath() itself. The entry counts
    // matter to the tests below: App has two unbranded files and one OEM folder, Runtime one file.
    ASSERT_TRUE(testing_support::WriteBytes(
        UlfPath(), CrLf({"[Install]", "App=", "Runtime=", std::string(kCafeAnsi) + "=", "",
                         "[App_Files]", present_ + "=1", "C:\\gone\\b.dll=1", "",
                         "[App_Files,OEM_ZuzeDU]", "C:\\gone\\dir=2", "",
                         "[App]", "Runtime=", "",
                         "[Runtime_Special]", "Shared=1", "InstalledBy=OEM_ZuzeDU,ZEB_ZuzeDU", "",
                         "[Runtime_Files]", present_ + "=1", "",
                         "[DriverList_Special,OEM_ZuzeDU]", "Laser A=1", "Laser B=1", "",
                         "[DriverListNew_Special,OEM_ZuzeDU]", "Laser N=1", "",
                         "[DriverList_Special]", "Plain=1", ""})));
  }

  std::string present_;
};

TEST_F(JsonTest, InstalledAnswersInADocumentOrByItsExitStatusAlone) {
  WriteLog();
  struct Case {
    std::string component;  // UTF-8, as given
    bool installed;
  };
  // "app" finds the entry "App", so case does not matter in the lookup, yet the document must
  // repeat the component as the caller spelled it.
  for (const Case& c : {Case{"app", true}, Case{kCafeUtf8, true}, Case{"Nobody", false}}) {
    ToolResult result = Run({"installed", c.component, "--json"});
    EXPECT_EQ(result.exitCode, c.installed ? 0 : 1) << c.component;
    EXPECT_EQ(result.err, "") << c.component;
    const Json doc = Document(result);
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"formatVersion", "command", "component", "installed",
                                                   "consolidated", "note"}));
    EXPECT_EQ(doc["formatVersion"], 2);
    EXPECT_EQ(doc["command"], "installed");
    EXPECT_EQ(doc["component"], c.component) << "UTF-8, though the log holds code page 1252";
    EXPECT_EQ(doc["installed"], c.installed);
    // consolidated and note go together: true with a null note when the log could be brought up to
    // date, false with the reason as text when it could not.
    EXPECT_EQ(doc["consolidated"], true);
    EXPECT_TRUE(doc["note"].is_null());
    for (const char* quiet : {"-q", "--quiet"}) {
      ToolResult silent = Run({"installed", c.component, quiet});
      EXPECT_EQ(silent.exitCode, c.installed ? 0 : 1) << c.component;
      EXPECT_EQ(silent.out, "") << c.component;
      EXPECT_EQ(silent.err, "") << c.component;
    }
  }
  // A log that cannot be saved: answered from the logs as they are, and the
  // document says so with the reason stderr gives. (Something to merge, so
  // that the query must write.)
  ASSERT_EQ(Run({"add-file", "App", "C:\\App\\more.dll"}).exitCode, 0);
  // A folder with the name of the temporary file makes its open fail. Both runs happen while it
  // stands: the first cannot save, so the recording is still waiting and the quiet run meets the
  // same failure. The folder goes before the results are checked, so a failed check does not leave
  // it behind.
  const std::string temporary = UlfPath() + ".tmp";
  ASSERT_TRUE(CreateDirectoryA(temporary.c_str(), nullptr));
  ToolResult result = Run({"installed", "App", "--json"});
  ToolResult quiet = Run({"installed", "App", "-q"});
  ASSERT_TRUE(RemoveDirectoryA(temporary.c_str()));
  EXPECT_EQ(result.exitCode, 0);
  const Json doc = Document(result);
  EXPECT_EQ(doc["installed"], true);
  EXPECT_EQ(doc["consolidated"], false);
  ASSERT_TRUE(doc["note"].is_string());
  const std::string note = doc["note"].get<std::string>();
  // Only the start is compared, since the text in the brackets tells which call failed and with
  // what code.
  EXPECT_EQ(note.rfind("the consolidated log " + UlfPath() + " could not be saved (", 0), 0u) << note;
  // The document holds the bare reason; stderr wraps it in the command's name and a closing
  // phrase, for which the document has consolidated set to false.
  EXPECT_EQ(result.err, "corlog: installed: " + note + "; answered from the logs as they are, nothing was consolidated\n");
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, result.err) << "quiet leaves stdout alone, not what went wrong";
}

TEST_F(JsonTest, DriversGivesTheBrandTheListsAskedForAndTheNames) {
  WriteLog();
  struct Case {
    std::vector<std::string> args;
    const char* brand;
    const char* qualifier;
    bool withNewList;
    std::vector<std::string> drivers;
  };
  // The brand asked for and the brand reported can differ: "generic" comes back as OEM with the
  // qualifier OEM_ZuzeDU, while Acme is its own qualifier. An empty brand reads the list section
  // without a qualifier, hence "Plain". With the new list, its names follow those of the ordinary
  // list.
  const Case cases[] = {
      {{"drivers", "--brand", "generic", "--json"}, "OEM", "OEM_ZuzeDU", false, {"Laser A", "Laser B"}},
      {{"drivers", "--json", "--brand", "OEM", "--with-new-list"}, "OEM", "OEM_ZuzeDU", true,
       {"Laser A", "Laser B", "Laser N"}},
      {{"drivers", "--brand", "", "--json"}, "", "", false, {"Plain"}},
      {{"drivers", "--brand", "Acme", "--json"}, "Acme", "Acme", true, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Only the Acme case expects no drivers. It gets the option here, which is why its withNewList
    // is true, and the empty answer then covers both lists.
    if (c.drivers.empty()) args.push_back("--with-new-list");
    ToolResult result = Run(args);
    EXPECT_EQ(result.exitCode, 0) << c.brand;
    EXPECT_EQ(result.err, "") << c.brand;
    const Json doc = Document(result);
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"formatVersion", "command", "brand", "qualifier", "withNewList",
                                                   "drivers", "consolidated", "note"}));
    EXPECT_EQ(doc["command"], "drivers");
    EXPECT_EQ(doc["brand"], c.brand);
    EXPECT_EQ(doc["qualifier"], c.qualifier);
    EXPECT_EQ(doc["withNewList"], c.withNewList);
    // No drivers must still be an empty array, not null. The test stops here otherwise, because
    // the conversion below throws on anything but an array.
    ASSERT_TRUE(doc["drivers"].is_array()) << c.brand;
    EXPECT_EQ(doc["drivers"].get<std::vector<std::string>>(), c.drivers);
    EXPECT_EQ(doc["consolidated"], true);
    EXPECT_TRUE(doc["note"].is_null());
  }
}

TEST_F(JsonTest, VerifyListsEachMissingItemWithItsComponentBrandAndKind) {
  WriteLog();
  // What verify should find gone, the unbranded file before the OEM folder. The kind follows the
  // value in the log: b.dll=1 is a file, dir=2 a directory.
  const Json gone = Json::array(
      {{{"component", "App"}, {"brand", ""}, {"qualifier", ""}, {"kind", "file"}, {"item", "C:\\gone\\b.dll"}},
       {{"component", "App"}, {"brand", "OEM"}, {"qualifier", "OEM_ZuzeDU"}, {"kind", "directory"},
        {"item", "C:\\gone\\dir"}}});
  struct Case {
    std::vector<std::string> args;
    Json component;
    size_t checked;
    Json items;
  };
  // The whole log gives 4 checks: three items of App and one of Runtime. The file on disk is
  // recorded by both components and counts once for each. "APP" is repeated as given in the
  // component field, while the items keep the log's spelling "App"; without a component the field
  // is null.
  const Case cases[] = {
      {{"verify", "--json"}, nullptr, 4, gone},
      {{"verify", "APP", "--json"}, "APP", 3, gone},
      {{"verify", "Runtime", "--json"}, "Runtime", 1, Json::array()},
  };
  for (const Case& c : cases) {
    ToolResult result = Run(c.args);
    const bool missing = !c.items.empty();
    EXPECT_EQ(result.exitCode, missing ? 1 : 0) << c.args[1];
    EXPECT_EQ(result.err, "") << c.args[1];
    const Json doc = Document(result);
    EXPECT_EQ(Keys(doc),
              (std::vector<std::string>{"formatVersion", "command", "component", "checked", "missing", "items"}));
    EXPECT_EQ(doc["command"], "verify");
    EXPECT_EQ(doc["component"], c.component);
    EXPECT_EQ(doc["checked"], c.checked);
    EXPECT_EQ(doc["missing"], c.items.size());
    EXPECT_EQ(doc["items"], c.items) << doc.dump(2);
    for (const Json& item : doc["items"])
      EXPECT_EQ(Keys(item), (std::vector<std::string>{"component", "brand", "qualifier", "kind", "item"}));

    std::vector<std::string> quiet = c.args;
    // Each case ends in --json, so replacing the last argument gives the same question asked
    // quietly.
    quiet.back() = "-q";
    ToolResult silent = Run(quiet);
    EXPECT_EQ(silent.exitCode, missing ? 1 : 0) << c.args[1];
    EXPECT_EQ(silent.out, "") << c.args[1];
    EXPECT_EQ(silent.err, "") << c.args[1];
  }
  // Quiet, a component the log does not hold is still said.
  ToolResult nobody = Run({"verify", "Nobody", "--quiet"});
  EXPECT_EQ(nobody.exitCode, 1);
  EXPECT_EQ(nobody.out, "");
  EXPECT_EQ(nobody.err, "corlog: verify: no component \"Nobody\" in the log\n");
}

TEST_F(JsonTest, RemoveGivesOneObjectPerThingRemovedAndWhatWasNotFound) {
  WriteLog();
  const std::string ulf = Ulf();
  const Json component = {{"what", "component"}, {"name", "App"}, {"brand", nullptr}, {"qualifier", nullptr}};
  // The expected order is the component, its sections, the link to it, then the driver. Runtime is
  // absent: the link from App goes with the section [App], but [Install] still links to Runtime.
  // The driver was asked for as "laser a" and is reported as the log spells it.
  const Json removed = Json::array(
      {component,
       {{"what", "section"}, {"section", "App_Files"}, {"entries", 2}},
       {{"what", "section"}, {"section", "App_Files,OEM_ZuzeDU"}, {"entries", 1}},
       {{"what", "section"}, {"section", "App"}, {"entries", 1}},
       {{"what", "link"}, {"section", "Install"}, {"key", "App"}},
       {{"what", "driver"}, {"name", "Laser A"}, {"list", "DriverList"}, {"brand", "OEM"},
        {"qualifier", "OEM_ZuzeDU"}}});
  // The dry run has to come first. Both passes expect the same removed list, so the second also
  // proves that the first left everything in place; the other way round there would be nothing
  // left to report.
  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun);
    std::vector<std::string> args = {"remove", "app", "--json", "--driver", "laser a", "--driver", "No Such"};
    if (dryRun) args.push_back("--dry-run");
    ToolResult result = Run(args);
    // One driver not found makes the status 1, although everything else asked for is removed and
    // changed is true in the real run.
    EXPECT_EQ(result.exitCode, 1) << "a driver was not found";
    EXPECT_EQ(result.err, "corlog: remove: no driver \"No Such\" in the driver lists\n");
    const Json doc = Document(result);
    EXPECT_EQ(Keys(doc), (std::vector<std::string>{"formatVersion", "command", "component", "brand", "qualifier",
                                                   "dryRun", "changed", "removed", "notFound"}));
    EXPECT_EQ(doc["command"], "remove");
    EXPECT_EQ(doc["component"], "app");
    EXPECT_TRUE(doc["brand"].is_null());
    EXPECT_TRUE(doc["qualifier"].is_null());
    EXPECT_EQ(doc["dryRun"], dryRun);
    EXPECT_EQ(doc["changed"], !dryRun);
    EXPECT_EQ(doc["removed"], removed) << doc.dump(2);
    EXPECT_EQ(doc["notFound"], Json::array({{{"what", "driver"}, {"name", "No Such"}}}));
    if (dryRun) {
      EXPECT_EQ(Ulf(), ulf) << "a dry run changes nothing";
    }
  }
  EXPECT_EQ(Run({"installed", "App"}).exitCode, 1);
  EXPECT_EQ(Run({"drivers", "--brand", "OEM"}).out, "Laser B\n");

  // One brand of a shared component: the brand goes from those that installed it.
  ToolResult result = Run({"remove", "Runtime", "--brand", "OEM", "--json"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  const Json doc = Document(result);
  EXPECT_EQ(doc["brand"], "OEM");
  EXPECT_EQ(doc["qualifier"], "OEM_ZuzeDU");
  EXPECT_EQ(doc["removed"],
            Json::array({{{"what", "component"}, {"name", "Runtime"}, {"brand", "OEM"}, {"qualifier", "OEM_ZuzeDU"}},
                         {{"what", "installedBy"}, {"component", "Runtime"}, {"brand", "OEM"},
                          {"qualifier", "OEM_ZuzeDU"}}}))
      << doc.dump(2);
  EXPECT_EQ(doc["notFound"], Json::array());

  // Only drivers asked for: no component in the document.
  const Json drivers = Document(Run({"remove", "--driver", "Laser B", "--json"}));
  EXPECT_TRUE(drivers["component"].is_null());
  EXPECT_EQ(drivers["removed"], Json::array({{{"what", "driver"}, {"name", "Laser B"}, {"list", "DriverList"},
                                              {"brand", "OEM"}, {"qualifier", "OEM_ZuzeDU"}}}));
}

// A command that answers nothing writes nothing on stdout, --json or not:
// the line on stderr and the exit status say why. The queries answer from
// the logs as they are without the lock, and say so in the document too.
TEST_F(JsonTest, NoDocumentWhereNothingWasAnswered) {
  const std::vector<std::vector<std::string>> commands = {
      {"installed", "App", "--json"}, {"drivers", "--brand", "OEM", "--json"}, {"verify", "--json"},
      {"remove", "App", "--json"},    {"show", "--json"},                      {"list", "--json"},
      {"uninstall", "App", "--json"}};
  for (const std::vector<std::string>& args : commands) {
    // The logs are written anew for each command, and the recording log must exist so that there
    // is a file to hold.
    WriteLog();
    ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), CrLf({"[P_Special]", "Marker=", ""})));
    ToolResult result;
    {
      testing_support::HeldFile held(UsrPath(), testing_support::HeldFile::kReadLocked);
      ASSERT_TRUE(held.held());
      result = Run(args);
    }
    EXPECT_EQ(result.exitCode, 4) << args[0];
    EXPECT_EQ(result.out, "") << args[0];
    EXPECT_NE(result.err, "") << args[0];

    // Run after the hold has ended, so the status 2 comes from the unknown option and not from an
    // unreadable log.
    std::vector<std::string> wrong = args;
    wrong.push_back("--no-such-option");
    result = Run(wrong);
    EXPECT_EQ(result.exitCode, 2) << args[0];
    EXPECT_EQ(result.out, "") << args[0];
  }
  WriteLog();
  const std::string ulf = Ulf();
  Mutex lock(RecordingLock::kMutexName);
  ASSERT_TRUE(lock.Wait(0));
  // All seven are started before the first is waited for, so their 3-second waits for the lock
  // overlap instead of adding up to 21 seconds.
  std::vector<std::unique_ptr<ToolProcess>> processes;
  for (const std::vector<std::string>& args : commands) {
    processes.push_back(Start(args));
    ASSERT_NE(processes.back(), nullptr) << args[0];
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    const std::string& name = commands[i][0];
    ToolResult result = processes[i]->Wait();
    if (name == "remove" || name == "uninstall") {
      EXPECT_EQ(result.exitCode, 3) << name;
      EXPECT_EQ(result.out, "") << name;
    } else {
      // verify answers without the lock too, and its 1 is that answer: the log from WriteLog
      // records items that are gone.
      EXPECT_EQ(result.exitCode, name == "verify" ? 1 : 0) << name;
      const Json doc = Document(result);
      // The document of verify has no consolidated or note field, so these two are looked up for
      // the queries alone.
      if (name == "installed" || name == "drivers") {
        EXPECT_EQ(doc["consolidated"], false) << name;
        EXPECT_EQ(doc["note"], "the log lock was not had within 3 seconds") << name;
      }
    }
  }
  // Released only once every process has ended; any earlier, a late one could get the lock and
  // change the log.
  lock.Release();
  EXPECT_EQ(Ulf(), ulf);
}
