// A caller's mistake is said, not taken for an answer: a component the log
// does not hold, on show, verify and remove, is one line and exit status 1
// with nothing on stdout, text or JSON; a driver that remove cannot find is
// said while the rest is done; a component that is only linked is one the
// log holds.
#include <string>
#include <vector>

#include "ToolTest.h"

using tool_testing::ToolResult;

namespace {

const char kCafeUtf8[] = "Caf\xC3\xA9";

}  // namespace

class MistakesTest : public ToolTest {
 protected:
  void WriteLog() {
    ASSERT_TRUE(testing_support::WriteBytes(
        UlfPath(), CrLf({"[Install]", "App=", "Linked Only=", "", "[App_Files]", "C:\\a.dll=1", "",
                         "[DriverList_Special,OEM_ZuzeDU]", "Laser=1", ""})));
  }
};

TEST_F(MistakesTest, AComponentTheLogDoesNotHoldIsOneLineAndNothingElse) {
  const std::vector<std::vector<std::string>> commands = {
      {"show"}, {"show", "--json"}, {"show", "--brand", "OEM"}, {"verify"}, {"verify", "--json"},
      {"remove"}, {"remove", "--json"}, {"remove", "--dry-run"}, {"remove", "--brand", "OEM"}};
  for (const std::string& name : {std::string("no such"), std::string(kCafeUtf8), std::string("A")}) {
    for (const std::vector<std::string>& command : commands) {
      WriteLog();
      const std::string ulf = Ulf();
      std::vector<std::string> args = command;
      args.push_back(name);
      ToolResult result = Run(args);
      const std::string what = args[0] + " " + args[1];
      EXPECT_EQ(result.exitCode, 1) << what;
      EXPECT_EQ(result.out, "") << what;
      EXPECT_EQ(result.err, "corlog: " + args[0] + ": no component \"" + name + "\" in the log\n") << what;
      EXPECT_EQ(Ulf(), ulf) << what;
    }
  }
  // Linked from Install with nothing recorded: the log holds it.
  WriteLog();
  ToolResult linked = Run({"show", "linked only"});
  EXPECT_EQ(linked.exitCode, 0);
  EXPECT_EQ(linked.out.rfind("Linked Only (nothing recorded)\n", 0), 0u) << linked.out;
  EXPECT_EQ(linked.err, "");
  linked = Run({"verify", "Linked Only"});
  EXPECT_EQ(linked.exitCode, 0);
  EXPECT_EQ(linked.out, "0 items checked, 0 missing\n");
  EXPECT_EQ(Run({"show", "Install"}).exitCode, 0) << "the root is always there to show";
}

TEST_F(MistakesTest, RemoveSaysEachThingItCouldNotFindAndDoesTheRest) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    bool appStays;
    bool laserStays;
  };
  const Case cases[] = {
      {{"remove", "App", "--driver", "no such driver"},
       "removed: component App\nremoved: section [App_Files] (1 entry)\nremoved: link Install -> App\n",
       "corlog: remove: no driver \"no such driver\" in the driver lists\n", false, true},
      {{"remove", "App", "--driver", "Laser", "--brand", "ZEB"}, "",
       "corlog: remove: the log holds nothing of \"App\" under brand ZEB; nothing was removed\n"
       "corlog: remove: no driver \"Laser\" in the driver lists of brand ZEB; nothing was removed\n",
       true, true},
      {{"remove", "Nobody", "--driver", "laser"}, "removed: driver Laser (DriverList, brand OEM)\n",
       "corlog: remove: no component \"Nobody\" in the log\n", true, false},
      {{"remove", "Nobody", "--driver", "Laser", "--driver", "Other", "--dry-run"},
       "would remove: driver Laser (DriverList, brand OEM)\ndry run: the log was not changed\n",
       "corlog: remove: no component \"Nobody\" in the log\n"
       "corlog: remove: no driver \"Other\" in the driver lists\n",
       true, true},
      // without COMPONENT only the drivers go: what an uninstaller does once its component is gone
      {{"remove", "--driver", "laser", "--brand", "OEM"}, "removed: driver Laser (DriverList, brand OEM)\n", "",
       true, false},
      {{"remove", "--driver", "Other"}, "", "corlog: remove: no driver \"Other\" in the driver lists; nothing was removed\n",
       true, true},
      {{"remove", "App", "--driver", "Laser"},
       "removed: component App\nremoved: section [App_Files] (1 entry)\nremoved: link Install -> App\n"
       "removed: driver Laser (DriverList, brand OEM)\n",
       "", false, false},
  };
  for (const Case& c : cases) {
    WriteLog();
    const std::string before = Ulf();
    ToolResult result = Run(c.args);
    const std::string what = c.args[1] + " " + c.args[2];
    EXPECT_EQ(result.exitCode, c.err.empty() ? 0 : 1) << what;
    EXPECT_EQ(result.out, c.out) << what;
    EXPECT_EQ(result.err, c.err) << what;
    if (c.appStays && c.laserStays) {
      EXPECT_EQ(Ulf(), before) << what;
    }
    EXPECT_EQ(Ulf().find("[App_Files]") != std::string::npos, c.appStays) << what;
    EXPECT_EQ(Ulf().find("Laser=1") != std::string::npos, c.laserStays) << what;
  }
}
