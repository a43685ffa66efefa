// The query commands of corlog: installed and drivers answer as the exports
// do, and consolidate as they do.
#include <string>
#include <vector>

#include "ToolTest.h"

using tool_testing::ToolResult;

// A component counts as installed when plain links lead to it from Install, also through another
// component: Monitor is reached as Install, Printer, Monitor. The brand given for Printer does not
// hide it, because links from Install are written to the plain [Install] section.
TEST_F(ToolTest, InstalledPrintsYesOrNoWithItsExitStatusAndConsolidates) {
  ASSERT_EQ(Run({"add", "Install", "Printer", "--type", "component", "--brand", "Corvane"}).exitCode, 0);
  ASSERT_EQ(Run({"add", "Printer", "Monitor", "--type", "component"}).exitCode, 0);
  ASSERT_EQ(Run({"add", "Printer", "Branded Monitor", "--type", "component", "--brand", "Corvane"}).exitCode, 0);

  struct Case {
    const char* component;
    bool installed;
  };
  // Names are compared without regard to case. Install is the root that links start from and
  // nothing links to it, so it is not installed itself.
  const Case cases[] = {
      {"printer", true},
      {"MONITOR", true},
      {"Branded Monitor", false},  // linked only in the parent's branded section
      {"Install", false},
      {"Nothing", false},
  };
  for (const Case& c : cases) {
    ToolResult result = Run({"installed", c.component});
    EXPECT_EQ(result.out, c.installed ? "yes\n" : "no\n") << c.component;
    EXPECT_EQ(result.exitCode, c.installed ? 0 : 1) << c.component;
    EXPECT_EQ(result.err, "") << c.component;
  }
  // The first query has already merged the recording log, so the later ones were answered from the
  // consolidated log.
  EXPECT_FALSE(Exists(UsrPath()));
  EXPECT_EQ(Ulf(), CrLf({"[Install]", "Printer=", "", "[Printer]", "Monitor=", "",
                         "[Printer,Corvane_ZuzeDU]", "Branded Monitor=", ""}));
}

// The names are recorded out of order and in mixed case so that the listing has to sort them
// without regard to case. Generic is another name for OEM, so X joins b, A and c in one list.
TEST_F(ToolTest, DriversListsTheBrandsDriversOneALine) {
  for (const char* name : {"b", "A", "c"}) ASSERT_EQ(Run({"add-driver", name, "--brand", "OEM"}).exitCode, 0);
  ASSERT_EQ(Run({"add-driver", "X", "--brand", "Generic"}).exitCode, 0);
  // The same driver in the second list, differing only in case: a listing of both lists shows it
  // once, as the "X" of the first.
  ASSERT_EQ(Run({"add-driver", "x", "--brand", "generic", "--new-list"}).exitCode, 0);
  ASSERT_EQ(Run({"add-driver", "New only", "--brand", "OEM", "--new-list"}).exitCode, 0);
  ASSERT_EQ(Run({"add-driver", "Plain"}).exitCode, 0);

  struct Case {
    std::vector<std::string> args;
    const char* out;
  };
  // An empty brand means the list without a brand, which holds only Plain, and a brand nobody
  // recorded gives an empty list with status 0. A brand may also be given with its suffix, as
  // OEM_ZuzeDU.
  const Case cases[] = {
      {{"drivers", "--brand", "OEM"}, "A\nb\nc\nX\n"},
      {{"drivers", "--brand", "generic", "--with-new-list"}, "A\nb\nc\nNew only\nX\n"},
      // One name for the second list, as add-driver records into it; the old one stays.
      {{"drivers", "--brand", "generic", "--new-list"}, "A\nb\nc\nNew only\nX\n"},
      {{"drivers", "--brand", "Corvane"}, ""},
      {{"drivers", "--brand", ""}, "Plain\n"},
      {{"drivers", "--brand", "OEM_ZuzeDU"}, "A\nb\nc\nX\n"},
  };
  for (const Case& c : cases) {
    ToolResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 0) << c.args[2];
    EXPECT_EQ(result.out, c.out) << c.args[2];
    EXPECT_EQ(result.err, "") << c.args[2];
  }
  EXPECT_FALSE(Exists(UsrPath())) << "the listing consolidates";
  EXPECT_TRUE(Exists(UlfPath()));
}

TEST_F(ToolTest, InstalledKeepsAsideAConsolidatedLogThatIsNoLog) {
  // 20 KB of bytes that are not a log: one query keeps the original aside.
  std::string junk(20 * 1024, '\0');
  // A fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition, and the byte is taken from bit 16 upwards because the low bits
  // of such a generator repeat quickly.
  unsigned state = 12345;
  for (char& c : junk) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 16);
  }
  ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), junk));
  ToolResult result = Run({"installed", "Printer"});
  EXPECT_EQ(result.out, "no\n");
  const std::vector<std::string> copies = testing_support::UnreadableCopies(UlfPath());
  // This has to be an ASSERT, since copies[0] is read next.
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(testing_support::IsUnreadableCopyName(UlfPath(), copies[0])) << copies[0];
  // EXPECT_TRUE on the comparison keeps a failure from printing 20 KB of binary data, as EXPECT_EQ
  // would.
  EXPECT_TRUE(testing_support::ReadBytes(copies[0]) == junk);
}
