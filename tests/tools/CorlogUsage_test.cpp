// corlog's usage: help for the tool and each subcommand, and every kind of bad
// command line refused with one line and the usage, exit status 2, and
// nothing recorded.
#include <string>
#include <vector>

#include "ToolTest.h"

using tool_testing::ToolResult;

namespace {

const char kTypeError[] =
    " (a number, or one of component, file, directory, registry, key, start-link, start-folder, special)";

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

TEST_F(ToolTest, HelpShowsTheUsageOfTheToolAndOfEachSubcommand) {
  struct Case {
    std::vector<std::string> args;
    const char* usage;
  };
  const Case cases[] = {
      {{"--help"}, "Usage: corlog [OPTIONS] SUBCOMMAND"},
      {{"-h"}, "Usage: corlog [OPTIONS] SUBCOMMAND"},
      {{"add-file", "--help"}, "Usage: corlog add-file [OPTIONS] COMPONENT ITEM"},
      {{"add-dir", "--help"}, "Usage: corlog add-dir [OPTIONS] COMPONENT ITEM"},
      {{"add-reg", "--help"}, "Usage: corlog add-reg [OPTIONS] COMPONENT ITEM"},
      {{"add-key", "--help"}, "Usage: corlog add-key [OPTIONS] COMPONENT ITEM"},
      {{"add", "-h"}, "Usage: corlog add [OPTIONS] COMPONENT ITEM"},
      {{"add-driver", "--help"}, "Usage: corlog add-driver [OPTIONS] NAME"},
      {{"installed", "--help"}, "Usage: corlog installed [OPTIONS] COMPONENT"},
      {{"drivers", "--help"}, "Usage: corlog drivers [OPTIONS]"},
      {{"show", "--help"}, "Usage: corlog show [OPTIONS] [COMPONENT]"},
      // Help wins over what else the line holds, and nothing is run.
      {{"add-file", "C", "X", "--help"}, "Usage: corlog add-file [OPTIONS] COMPONENT ITEM"},
  };
  for (const Case& c : cases) {
    ToolResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 0) << c.usage;
    EXPECT_NE(result.out.find(std::string(c.usage) + "\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "") << c.usage;
  }
  ToolResult tool = Run({"--help"});
  for (const char* sub : {"add-file", "add-dir", "add-reg", "add-key", "add ", "add-driver", "installed",
                          "drivers", "show", "--debug-log FILE"})
    EXPECT_NE(tool.out.find(std::string("  ") + sub), std::string::npos) << sub;
  ToolResult add = Run({"add", "--help"});
  EXPECT_NE(add.out.find("--type TYPE REQUIRED"), std::string::npos) << add.out;
  EXPECT_NE(add.out.find("start-link"), std::string::npos);
  EXPECT_FALSE(Exists(UsrPath()));
  EXPECT_FALSE(Exists(UlfPath()));
}

TEST_F(ToolTest, ABadCommandLineGivesOneLineAndTheUsageWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the first line of the error output
    const char* usage;    // the usage that follows it
  };
  const std::string top = "Usage: corlog [OPTIONS] SUBCOMMAND";
  const std::string addUsage = "Usage: corlog add [OPTIONS] COMPONENT ITEM";
  const Case cases[] = {
      // no or a bad subcommand
      {{}, "A subcommand is required", top.c_str()},
      {{"frob"}, "unknown subcommand \"frob\"", top.c_str()},
      {{"--debug-log", "x.txt", "frob", "C"}, "unknown subcommand \"frob\"", top.c_str()},
      {{"Add-File", "C", "X"}, "unknown subcommand \"Add-File\"", top.c_str()},
      // bad options
      {{"--bogus", "show"}, "The following argument was not expected: --bogus", "Usage: corlog show"},
      {{"add-file", "-x", "C", "X"}, "The following argument was not expected: -x", "Usage: corlog add-file"},
      {{"installed", "C", "--json"}, "The following argument was not expected: --json",
       "Usage: corlog installed"},
#ifdef _WIN32
      // only the stand-in has a simulated machine to choose
      {{"--machine", "C:\\m", "show"}, "The following arguments were not expected: C:\\m --machine",
       "Usage: corlog show"},
#endif
      // bad type names
      {{"add", "C", "X", "--type", "folder"}, std::string("--type: unknown item type \"folder\"") + kTypeError,
       addUsage.c_str()},
      {{"add", "C", "X", "--type", "5x"}, std::string("--type: unknown item type \"5x\"") + kTypeError,
       addUsage.c_str()},
      {{"add", "C", "X", "--type", ""}, std::string("--type: unknown item type \"\"") + kTypeError,
       addUsage.c_str()},
      {{"add", "C", "X", "--type", "4294967296"},
       std::string("--type: unknown item type \"4294967296\"") + kTypeError, addUsage.c_str()},
      // missing and surplus arguments
      {{"add-file"}, "COMPONENT is required", "Usage: corlog add-file"},
      {{"add-dir", "C"}, "ITEM is required", "Usage: corlog add-dir"},
      {{"add-reg", "C", "X", "Y"}, "The following argument was not expected: Y", "Usage: corlog add-reg"},
      {{"add-key", "C"}, "ITEM is required", "Usage: corlog add-key"},
      {{"add", "C", "X"}, "--type is required", addUsage.c_str()},
      {{"add", "C", "X", "--type"}, "--type: 1 required TYPE missing", addUsage.c_str()},
      {{"add", "C", "X", "--type", "file", "--brand"}, "--brand: 1 required BRAND missing", addUsage.c_str()},
      {{"add-driver"}, "NAME is required", "Usage: corlog add-driver"},
      {{"installed"}, "COMPONENT is required", "Usage: corlog installed"},
      {{"drivers"}, "--brand is required", "Usage: corlog drivers"},
      {{"drivers", "--brand", "OEM", "extra"}, "The following argument was not expected: extra",
       "Usage: corlog drivers"},
      {{"show", "A", "B"}, "The following argument was not expected: B", "Usage: corlog show"},
      {{"add-file", "C", "X", "--debug-log"}, "--debug-log: 1 required FILE missing", "Usage: corlog add-file"},
  };
  for (const Case& c : cases) {
    const std::string what = c.args.empty() ? std::string("(nothing)") : c.args[0] + " ... " + c.args.back();
    ToolResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 2) << what;
    EXPECT_EQ(result.out, "") << what;
    EXPECT_EQ(FirstLine(result.err), "corlog: " + c.message) << what;
    const std::string rest = result.err.substr(result.err.find('\n') + 1);
    EXPECT_NE(rest.find(c.usage), std::string::npos) << what << "\n" << result.err;
    EXPECT_FALSE(Exists(UsrPath())) << what;
    EXPECT_FALSE(Exists(UlfPath())) << what;
  }
}
