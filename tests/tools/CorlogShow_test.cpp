// corlog show: the log as the next query would consolidate it, as a tree of
// components and as JSON, read without writing or deleting anything.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "ToolTest.h"
#include "support/HeldFile.h"
#include "support/WorkedExample.h"

using Json = nlohmann::json;
using tool_testing::ToolResult;

namespace {

// A consolidated log with a shared component. (Shared marks stand only in the
// consolidated log: the conversion that the recording log passes through
// gives its shared components a new list of brands.)
std::vector<std::string> SampleUlf() {
  // Each empty string ends a section with a blank line. InstalledBy holds the qualifiers in full,
  // while the views print just the part before "_ZuzeDU": "Corvane_ZuzeDU,ZEB_ZuzeDU" is expected
  // back as "installed by Corvane, ZEB".
  return {"[Install]", "TypeKeeper=1", "",
          "[TypeKeeper_Special]", "Shared=1", "InstalledBy=Corvane_ZuzeDU,ZEB_ZuzeDU", "BaseDir=C:\\TK", "",
          "[TypeKeeper_Files]", "C:\\Windows\\Fonts\\sample.ttf=1", ""};
}

// The legend lines that follow a view using these marks.
const char kSharedLegend[] =
    "shared: one set of items for every brand that links the component (\"installed by\" names them)";
const char kNotInstalledLegend[] =
    "not installed: \"corlog installed\" answers no (the component is not linked below Install, or only in a brand's section of a parent)";

// Ends every line with a newline, the last one too, so a comparison with the result also checks
// that the output ends in exactly one newline. An empty string in the list stands for a blank
// line.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The false turns off exceptions: bad JSON comes back as a discarded value, and the check then
// prints the raw output, which tells more than a parser's exception would.
Json Parse(const ToolResult& result) {
  Json json = Json::parse(result.out, nullptr, false);
  EXPECT_FALSE(json.is_discarded()) << result.out;
  return json;
}

// Keeps the order of the nodes, so comparing the result checks how siblings are sorted as well as
// which ones are there. A node without a "name" makes at() throw, which fails the test.
std::vector<std::string> Names(const Json& nodes) {
  std::vector<std::string> names;
  for (const Json& node : nodes) names.push_back(node.at("name").get<std::string>());
  return names;
}

}  // namespace

// Supplies the two-log sample that most of these tests read. Tests that need other log contents
// write their own and leave WriteSample out.
class ShowTest : public ToolTest {
 protected:
  // ASSERT_TRUE needs a function returning void and leaves this function alone, not the calling
  // test. After a failed write the test is marked as failed but still runs on, so look at the
  // first failure in its output.
  static void WriteSample() {
    ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), testing_support::WorkedExampleLog()));
    ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), CrLf(SampleUlf())));
  }
};

TEST_F(ShowTest, ShowWritesTheComponentTreeAndTheDriverListsWithoutTouchingTheLog) {
  WriteSample();
  ToolResult result = Run({"show"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  // Pins the whole layout. A child's dash stands 4 columns right of its parent's, brand headings 4
  // right of the dash, kinds 2 further and entries 2 further again: 4, 8, 10 and 12 for Printer.
  // Kinds without entries get no heading, so "no brand" shows no "directories:" line. The legends
  // come last, after a blank line.
  EXPECT_EQ(result.out, Lines({
                            "Install",
                            "    - Printer (brands: none, Corvane)",
                            "        no brand:",
                            "          files:",
                            "            C:\\Windows\\system32\\prnui.dll",
                            "          registry entries:",
                            "            HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer\\Path",
                            "          whole registry keys:",
                            "            HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer",
                            "        brand Corvane:",
                            "          directories:",
                            "            C:\\Program Files\\Printer",
                            "        - Status Monitor (not installed; brands: Corvane)",
                            "            brand Corvane:",
                            "              Start-menu links:",
                            "                Status Monitor.lnk",
                            "    - TypeKeeper (shared, installed by Corvane, ZEB)",
                            "        shared items:",
                            "          files:",
                            "            C:\\Windows\\Fonts\\sample.ttf",
                            "          special items:",
                            "            BaseDir = C:\\TK",
                            "",
                            "Driver lists:",
                            "  brand Corvane:",
                            "    DriverList:",
                            "      Sample Laser 100",
                            "",
                            kSharedLegend,
                            kNotInstalledLegend,
                        }));
  // Compares whole files byte for byte. Had show saved its merged result, the recorded entries
  // would have moved from one log to the other and both checks would fail.
  EXPECT_EQ(Usr(), testing_support::WorkedExampleLog());
  EXPECT_EQ(Ulf(), CrLf(SampleUlf()));
}

// Each of the three logs links a component of its own, and Old has files in two of them. That
// tells a real merge from a view that takes each component from a single log.
TEST_F(ShowTest, ShowMergesTheConsolidatedRecordingAndLegacyLogsInMemoryOnly) {
  const std::string ulf = CrLf({"[Install]", "Old=", "", "[Old_Files]", "C:\\old.dll=1", ""});
  const std::string usr = CrLf({"[Install]", "New=", "", "[New_Reg]", "HKEY_LOCAL_MACHINE\\Software\\New=1", "",
                                "[Old_Files]", "C:\\old2.dll=1", ""});
  const std::string legacy = CrLf({"[Install]", "Legacy=1", "", "[Legacy_Files]", "C:\\legacy.dll=1", ""});
  ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), ulf));
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), usr));
  ASSERT_TRUE(testing_support::WriteBytes(LegacyPath(), legacy));

  ToolResult result = Run({"show", "--json"});
  EXPECT_EQ(result.exitCode, 0);
  Json json = Parse(result);
  const Json& children = json["tree"]["children"];
  // The names come out in alphabetical order, although the consolidated log holds Old, the
  // recording log New and the legacy log Legacy. The indexes below rely on this order.
  EXPECT_EQ(Names(children), (std::vector<std::string>{"Legacy", "New", "Old"}));
  EXPECT_TRUE(children[0]["shared"].get<bool>()) << "the legacy conversion marks linked components shared";
  EXPECT_EQ(children[0]["items"][0]["files"], Json::array({"C:\\legacy.dll"}));
  EXPECT_EQ(children[1]["items"][0]["registryEntries"], Json::array({"HKEY_LOCAL_MACHINE\\Software\\New"}));
  // One file from the consolidated log and one from the recording log, in a single list under the
  // same component.
  EXPECT_EQ(children[2]["items"][0]["files"], Json::array({"C:\\old.dll", "C:\\old2.dll"}));

  // Nothing was written or deleted.
  EXPECT_EQ(Ulf(), ulf);
  EXPECT_EQ(Usr(), usr);
  EXPECT_EQ(testing_support::ReadBytes(LegacyPath()), legacy);
}

TEST_F(ShowTest, ShowJsonCarriesTheSameTreeForScripts) {
  WriteSample();
  ToolResult result = Run({"show", "--json"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  Json json = Parse(result);
  EXPECT_EQ(json["component"], "Install");
  // Scripts can depend on this number, so a change to it has to be made here knowingly as well.
  EXPECT_EQ(json["formatVersion"], 2);
  // Without a COMPONENT argument the answer is about the root, Install, which counts as installed.
  EXPECT_EQ(json["installed"], true);
  EXPECT_TRUE(json["brand"].is_null());
  EXPECT_TRUE(json["qualifier"].is_null());

  const Json& root = json["tree"];
  // "full" marks a node with its contents written out. The cycle test below covers the two short
  // kinds, "cycle" and "listedAbove".
  EXPECT_EQ(root["kind"], "full");
  EXPECT_EQ(root["shared"], true);
  EXPECT_EQ(Names(root["children"]), (std::vector<std::string>{"Printer", "TypeKeeper"}));

  const Json& printer = root["children"][0];
  EXPECT_EQ(printer["shared"], false);
  EXPECT_EQ(printer["installed"], true);
  // The empty string stands for "no brand". This list and "qualifiers" run in parallel: entry 1 is
  // "Corvane" here and "Corvane_ZuzeDU" there. The "items" follow the same order, which is why
  // items[0] is the unbranded set and items[1] Corvane's.
  EXPECT_EQ(printer["brands"], Json::array({"", "Corvane"}));
  EXPECT_EQ(printer["qualifiers"], Json::array({"", "Corvane_ZuzeDU"}));
  const Json& plain = printer["items"][0];
  EXPECT_EQ(plain["brand"], "");
  EXPECT_EQ(plain["qualifier"], "");
  EXPECT_EQ(plain["files"], Json::array({"C:\\Windows\\system32\\prnui.dll"}));
  // In JSON a kind with no entries is an empty array, where the text view drops the heading.
  // Scripts can loop over every kind without first testing that it exists.
  EXPECT_EQ(plain["directories"], Json::array());
  EXPECT_EQ(plain["registryEntries"], Json::array({"HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer\\Path"}));
  EXPECT_EQ(plain["registryKeys"], Json::array({"HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer"}));
  const Json& branded = printer["items"][1];
  EXPECT_EQ(branded["brand"], "Corvane");
  EXPECT_EQ(branded["qualifier"], "Corvane_ZuzeDU");
  EXPECT_EQ(branded["directories"], Json::array({"C:\\Program Files\\Printer"}));
  EXPECT_EQ(branded["files"], Json::array());
  for (const char* kind : {"startLinks", "startFolders", "special", "services"})
    EXPECT_TRUE(branded[kind].is_array()) << kind;
  EXPECT_EQ(Names(printer["children"]), (std::vector<std::string>{"Status Monitor"}));
  EXPECT_EQ(printer["children"][0]["items"][0]["startLinks"], Json::array({"Status Monitor.lnk"}));
  // Linked only in a branded section of a branded parent: the query does not find it.
  EXPECT_EQ(printer["children"][0]["installed"], false);

  const Json& keeper = root["children"][1];
  EXPECT_EQ(keeper["shared"], true);
  EXPECT_EQ(keeper["installed"], true);
  EXPECT_EQ(keeper["installedBy"], Json::array({"Corvane", "ZEB"}));
  EXPECT_EQ(keeper["installedByQualifiers"], Json::array({"Corvane_ZuzeDU", "ZEB_ZuzeDU"}));
  // A shared component has one set of items for all its brands, so the list of brands is empty and
  // "installedBy" says who links it. Its items are still found at items[0].
  EXPECT_EQ(keeper["brands"], Json::array());
  // Within the raw string "C:\\TK" is JSON's own escaping and parses to C:\TK. Comparing parsed
  // values also makes the order of the keys irrelevant.
  EXPECT_EQ(keeper["items"][0]["special"], Json::parse(R"([{"name": "BaseDir", "value": "C:\\TK"}])"));

  EXPECT_EQ(json["drivers"], Json::parse(R"([{"brand": "Corvane", "qualifier": "Corvane_ZuzeDU",
                                              "driverList": ["Sample Laser 100"], "driverListNew": []}])"));
}

// The names are given in lower case and must still be found, while the output keeps the log's
// spelling. The chosen component becomes the root at column 0, so its items move left compared
// with the full tree.
TEST_F(ShowTest, ShowOfOneComponentGivesItsSubtreeAndWhetherItIsInstalled) {
  WriteSample();
  struct Case {
    const char* component;
    std::vector<std::string> out;
    bool installed;
  };
  const Case cases[] = {
      {"printer",
       {"Printer (brands: none, Corvane)", "    no brand:", "      files:",
        "        C:\\Windows\\system32\\prnui.dll", "      registry entries:",
        "        HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer\\Path", "      whole registry keys:",
        "        HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer", "    brand Corvane:", "      directories:",
        "        C:\\Program Files\\Printer", "    - Status Monitor (not installed; brands: Corvane)",
        "        brand Corvane:", "          Start-menu links:", "            Status Monitor.lnk", "",
        kNotInstalledLegend},
       true},
      // Linked only in a branded section of a branded parent: the query does not find it.
      {"status monitor",
       {"Status Monitor (not installed; brands: Corvane)", "    brand Corvane:", "      Start-menu links:",
        "        Status Monitor.lnk", "", kNotInstalledLegend},
       false},
  };
  for (const Case& c : cases) {
    ToolResult result = Run({"show", c.component});
    EXPECT_EQ(result.exitCode, 0) << c.component;
    EXPECT_EQ(result.out, Lines(c.out)) << c.component;
    Json json = Parse(Run({"show", "--json", c.component}));
    EXPECT_EQ(json["installed"], c.installed) << c.component;
    // With one component the key is left out altogether, not written as an empty list. The text
    // cases above likewise have no "Driver lists" part.
    EXPECT_FALSE(json.contains("drivers")) << c.component;
    // The same answer as the query, which runs last since it consolidates.
  }
  // Exit code 0 means yes and 1 means no, so "printer" gives 0 and "status monitor" 1. Inside the
  // loop above, this call would have changed the logs before the second case was shown.
  for (const Case& c : cases)
    EXPECT_EQ(Run({"installed", c.component}).exitCode, c.installed ? 0 : 1) << c.component;
}

// A component stays if the brand has a section in it or, when shared, is among its installers. ZEB
// therefore loses Printer but keeps TypeKeeper, and the list of installers still names Corvane
// too. Legends follow the marks left: ZEB's view has no "not installed" line.
TEST_F(ShowTest, ShowWithABrandKeepsWhatThatBrandRecorded) {
  WriteSample();
  struct Case {
    const char* brand;
    std::vector<std::string> out;
  };
  // The empty brand selects what was recorded without a brand, which differs from leaving --brand
  // out. It drops TypeKeeper, whose installers are all brands. An unknown brand such as Acme is no
  // error: the bare root is shown and the exit code is 0.
  const Case cases[] = {
      {"corvane",
       {"Install", "    - Printer (brands: Corvane)", "        brand Corvane:",
        "          directories:", "            C:\\Program Files\\Printer",
        "        - Status Monitor (not installed; brands: Corvane)", "            brand Corvane:",
        "              Start-menu links:", "                Status Monitor.lnk",
        "    - TypeKeeper (shared, installed by Corvane, ZEB)", "        shared items:",
        "          files:", "            C:\\Windows\\Fonts\\sample.ttf", "          special items:",
        "            BaseDir = C:\\TK", "", "Driver lists:", "  brand Corvane:", "    DriverList:",
        "      Sample Laser 100", "", kSharedLegend, kNotInstalledLegend}},
      {"ZEB",
       {"Install", "    - TypeKeeper (shared, installed by Corvane, ZEB)",
        "        shared items:", "          files:", "            C:\\Windows\\Fonts\\sample.ttf",
        "          special items:", "            BaseDir = C:\\TK", "", "Driver lists: none", "", kSharedLegend}},
      {"",
       {"Install", "    - Printer (brands: none)", "        no brand:", "          files:",
        "            C:\\Windows\\system32\\prnui.dll", "          registry entries:",
        "            HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer\\Path", "          whole registry keys:",
        "            HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer", "", "Driver lists: none"}},
      {"Acme", {"Install", "", "Driver lists: none"}},
  };
  for (const Case& c : cases) {
    ToolResult result = Run({"show", "--brand", c.brand});
    EXPECT_EQ(result.exitCode, 0) << c.brand;
    EXPECT_EQ(result.out, Lines(c.out)) << c.brand;
  }
  // The brand comes back along with its full qualifier; both are null when --brand is not given.
  Json json = Parse(Run({"show", "--json", "--brand", "Corvane"}));
  EXPECT_EQ(json["brand"], "Corvane");
  EXPECT_EQ(json["qualifier"], "Corvane_ZuzeDU");
}

TEST_F(ShowTest, ShowEndsOnCyclesAndShowsARepeatedComponentOnce) {
  // Install links A and B, A links B, and B links back to both A and Install. Following links
  // without a check would never end.
  ASSERT_TRUE(testing_support::WriteBytes(
      UsrPath(), CrLf({"[Install]", "A=", "B=", "", "[A]", "B=", "", "[B]", "A=", "Install=", ""})));
  ToolResult result = Run({"show"});
  EXPECT_EQ(result.exitCode, 0);
  // A component on the path from the root is a cycle; one already written out elsewhere is "listed
  // above". Going down Install, A, B, both of B's links point back into that path. Install's own
  // link to B comes later, when B is off the path but already shown.
  EXPECT_EQ(result.out, Lines({"Install",
                               "    - A (brands: none)",
                               "        - B (brands: none)",
                               "            - A (cycle: lies above itself)",
                               "            - Install (cycle: lies above itself)",
                               "    - B (listed above)",
                               "",
                               "Driver lists: none"}));
  Json json = Parse(Run({"show", "--json"}));
  const Json& a = json["tree"]["children"][0];
  // Exact equality shows that such a node holds these three keys and no "items" or "children", so
  // a script must look at "kind" before going deeper.
  EXPECT_EQ(a["children"][0]["children"][0], Json::parse(R"({"name": "A", "kind": "cycle", "installed": true})"));
  EXPECT_EQ(json["tree"]["children"][1], Json::parse(R"({"name": "B", "kind": "listedAbove", "installed": true})"));

  result = Run({"show", "b"});
  // Starting at B changes the marks: under Install, A is now "listed above" since its branch is
  // finished, while B is still on the path. Install carries its shared mark when it stands below
  // another component, and that brings in the legend.
  EXPECT_EQ(result.out, Lines({"B (brands: none)",
                               "    - A (brands: none)",
                               "        - B (cycle: lies above itself)",
                               "    - Install (shared)",
                               "        - A (listed above)",
                               "        - B (cycle: lies above itself)",
                               "",
                               kSharedLegend}));
}

TEST_F(ShowTest, ShowSaysWhichLogsItCouldNotReadOrParseAndTouchesNothing) {
  // The count of 3 fits "orphan=1" before any section, "=x" without a key and "[]" without a name.
  // The lines between and after them must not add to it.
  const std::string ulf = CrLf({"orphan=1", "[Install]", "Printer=1", "=x", "[]", "ok=1"});
  ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), ulf));
  ToolResult result = Run({"show"});
  EXPECT_EQ(result.exitCode, 0);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(result.err.rfind("corlog: show: ", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("CorFiles.ulf: 3 lines could not be parsed, the first at line 1; not shown\n"),
            std::string::npos)
      << result.err;
  // One newline means one message: the logs that do not exist here are not reported as unreadable.
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_NE(result.out.find("Printer"), std::string::npos) << result.out;
  EXPECT_EQ(Ulf(), ulf);
  EXPECT_TRUE(testing_support::UnreadableCopies(UlfPath()).empty());

  // A recording log that another program holds without sharing reads: what
  // the rest holds is not the log, so nothing is shown.
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), CrLf({"[Printer_Files]", "C:\\a.dll=1", ""})));
  {
    // The lock object lives until the end of this block, so the run has to happen inside it, while
    // the result is kept outside for the checks below.
    testing_support::HeldFile lock(UsrPath(), testing_support::HeldFile::kReadLocked);
    ASSERT_TRUE(lock.held());
    result = Run({"show", "--json"});
  }
  // Unlike lines that do not parse, a log that cannot be read stops the command. Even with --json
  // the output stays empty, so a script must check the exit code before parsing.
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.out, "");
  // The text searched for stops before the number, so the test does not depend on a particular
  // error code.
  EXPECT_NE(result.err.find("CorFiles.usr could not be read (the read of " + UsrPath() + " failed, error code "),
            std::string::npos)
      << result.err;
  // The failed read does not hide the other log's problem; both are reported in the same run.
  EXPECT_NE(result.err.find("CorFiles.ulf: 3 lines could not be parsed"), std::string::npos) << result.err;
}
