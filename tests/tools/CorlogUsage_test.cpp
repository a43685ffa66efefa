// corlog's usage: help for the tool and each subcommand, and every kind of bad
// command line refused with one line and the usage, exit status 2, and
// nothing recorded.
#include <string>
#include <vector>

#include "ToolTest.h"

using tool_testing::ToolResult;

namespace {

// The end that all messages about a bad --type share. It starts with a space because it is put
// right after the quoted type.
const char kTypeError[] =
    " (a number from 0 to 8, or one of component, file, directory, registry, key, start-link, start-folder, "
    "special)";

// Leaves the newline out. For a text without one, find gives npos and substr returns the whole
// text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

TEST_F(ToolTest, HelpShowsTheUsageOfTheToolAndOfEachSubcommand) {
  struct Case {
    std::vector<std::string> args;
    // The complete usage line; the check adds a newline, so nothing may follow it.
    const char* usage;
  };
  // The last case is otherwise a valid recording of X. The check at the end that neither log
  // exists shows that --help kept it from being carried out.
  const Case cases[] = {
      {{"--help"}, "Usage: corlog [OPTIONS] SUBCOMMAND"},
      {{"-h"}, "Usage: corlog [OPTIONS] SUBCOMMAND"},
      {{"add-file", "--help"}, "Usage: corlog add-file [OPTIONS] COMPONENT [ITEM]"},
      {{"add-dir", "--help"}, "Usage: corlog add-dir [OPTIONS] COMPONENT [ITEM]"},
      {{"add-reg", "--help"}, "Usage: corlog add-reg [OPTIONS] COMPONENT [ITEM]"},
      {{"add-key", "--help"}, "Usage: corlog add-key [OPTIONS] COMPONENT [ITEM]"},
      {{"add", "-h"}, "Usage: corlog add [OPTIONS] COMPONENT [ITEM]"},
      {{"add-driver", "--help"}, "Usage: corlog add-driver [OPTIONS] [NAME]"},
      {{"record", "--help"}, "Usage: corlog record [OPTIONS]"},
      {{"installed", "--help"}, "Usage: corlog installed [OPTIONS] COMPONENT"},
      {{"drivers", "--help"}, "Usage: corlog drivers [OPTIONS]"},
      {{"show", "--help"}, "Usage: corlog show [OPTIONS] [COMPONENT]"},
      {{"remove", "--help"}, "Usage: corlog remove [OPTIONS] [COMPONENT]"},
      {{"owner", "--help"}, "Usage: corlog owner [OPTIONS] [ITEM...]"},
      {{"list", "--help"}, "Usage: corlog list [OPTIONS]"},
      {{"verify", "--help"}, "Usage: corlog verify [OPTIONS] [COMPONENT]"},
      // Help wins over what else the line holds, and nothing is run.
      {{"add-file", "C", "X", "--help"}, "Usage: corlog add-file [OPTIONS] COMPONENT [ITEM]"},
  };
  for (const Case& c : cases) {
    ToolResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 0) << c.usage;
    // The newline pins the end of the line, so a usage with further arguments behind the expected
    // ones would not pass.
    EXPECT_NE(result.out.find(std::string(c.usage) + "\n"), std::string::npos) << result.out;
    // Help that was asked for goes to the standard output; the error output stays empty.
    EXPECT_EQ(result.err, "") << c.usage;
    // Every help ends with the one table of exit statuses.
    const size_t table = result.out.find("\nExit status (the same for every subcommand):\n");
    EXPECT_NE(table, std::string::npos) << result.out;
    // EXPECT_NE does not stop the test, and substr(npos) would throw, so a help without the table
    // has to be passed over here.
    if (table != std::string::npos) {
      // Searches from the table onwards, so that similar words earlier in the help cannot satisfy
      // the check. The newline and the two spaces in each text tie the status to the start of a
      // line.
      const std::string rest = result.out.substr(table);
      for (const char* status : {"\n  0  done", "\n  1  the answer is no", "\n  2  a usage error",
                                 "\n  3  the log lock", "\n  4  a log, a leftover copy or the machine folder"})
        EXPECT_NE(rest.find(status), std::string::npos) << c.usage << ": " << status;
    }
  }
  ToolResult tool = Run({"--help"});
  // "add " keeps its trailing space so that add-file or add-driver cannot stand in for it. The two
  // spaces put in front look for an entry of the list and not for a mention within a sentence.
  for (const char* sub : {"add-file", "add-dir", "add-reg", "add-key", "add ", "add-driver", "record", "installed",
                          "drivers", "show", "remove", "owner", "list", "verify", "--debug-log FILE", "--version"})
    EXPECT_NE(tool.out.find(std::string("  ") + sub), std::string::npos) << sub;
  ToolResult add = Run({"add", "--help"});
  EXPECT_NE(add.out.find("--type TYPE REQUIRED"), std::string::npos) << add.out;
  EXPECT_NE(add.out.find("start-link"), std::string::npos);
  // Checked once for all runs above: a log made by any one of them would still be there.
  EXPECT_FALSE(Exists(UsrPath()));
  EXPECT_FALSE(Exists(UlfPath()));
}

TEST_F(ToolTest, ABadCommandLineGivesOneLineAndTheUsageWithStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the first line of the error output
    const char* usage;    // the usage that follows it
  };
  // These two strings must outlive the table and stay unchanged, because the cases keep pointers
  // from c_str() and no copies.
  const std::string top = "Usage: corlog [OPTIONS] SUBCOMMAND";
  const std::string addUsage = "Usage: corlog add [OPTIONS] COMPONENT [ITEM]";
  // Subcommands are matched with their case, so Add-File is unknown. An error is put under the
  // subcommand when the line has one, even if the bad option stands before it ("--bogus show").
  // After --type the next word is its value, so "-1" is reported as an unknown type and not as an
  // option. 4294967296 is 2 to the power of 32: cut to 32 bits it would become 0, a valid type, so
  // it must be refused before any such cut.
  const Case cases[] = {
      // no or a bad subcommand
      {{}, "a subcommand is required", top.c_str()},
      {{"frob"}, "unknown subcommand \"frob\"", top.c_str()},
      {{"--debug-log", "x.txt", "frob", "C"}, "unknown subcommand \"frob\"", top.c_str()},
      {{"Add-File", "C", "X"}, "unknown subcommand \"Add-File\"", top.c_str()},
      // bad options
      {{"--bogus", "show"}, "show: unexpected argument \"--bogus\"", "Usage: corlog show"},
      {{"--bogus"}, "unexpected argument \"--bogus\"", top.c_str()},
      {{"--debug-log", "x.txt", "-x"}, "unexpected argument \"-x\"", top.c_str()},
      {{"show", "--brand", "A", "--brand", "B"}, "show: --brand: given more than once", "Usage: corlog show"},
      {{"add", "C", "X", "--type", "1", "--type", "2"}, "add: --type: given more than once", addUsage.c_str()},
      {{"add-file", "-x", "C", "X"},
       "add-file: unexpected argument \"-x\" (a text that starts with \"-\" goes after \"--\": corlog add-file ... -- -x)",
       "Usage: corlog add-file"},
      {{"installed", "C", "--dry-run"}, "installed: unexpected --dry-run: installed takes no --dry-run (remove, uninstall do)",
       "Usage: corlog installed"},
      // a document or nothing at all: not both
      {{"installed", "C", "--json", "-q"}, "installed: --json excludes --quiet", "Usage: corlog installed"},
      {{"verify", "--quiet", "--json"}, "verify: --json excludes --quiet", "Usage: corlog verify"},
#ifdef _WIN32
      // only the stand-in has a simulated machine to choose
      {{"--machine", "C:\\m", "show"}, "show: unexpected arguments \"--machine\" \"C:\\m\"",
       "Usage: corlog show"},
#endif
      // bad type names
      {{"add", "C", "X", "--type", "folder"}, std::string("add: --type: unknown item type \"folder\"") + kTypeError,
       addUsage.c_str()},
      {{"add", "C", "X", "--type", "5x"}, std::string("add: --type: unknown item type \"5x\"") + kTypeError,
       addUsage.c_str()},
      {{"add", "C", "X", "--type", ""}, std::string("add: --type: unknown item type \"\"") + kTypeError,
       addUsage.c_str()},
      // numbers the log has no type for: the library would record a special item
      {{"add", "C", "X", "--type", "9"}, std::string("add: --type: unknown item type \"9\"") + kTypeError,
       addUsage.c_str()},
      {{"add", "C", "X", "--type", "42"}, std::string("add: --type: unknown item type \"42\"") + kTypeError,
       addUsage.c_str()},
      {{"add", "C", "X", "--type", "-1"}, std::string("add: --type: unknown item type \"-1\"") + kTypeError,
       addUsage.c_str()},
      {{"add", "C", "X", "--type", "4294967296"},
       std::string("add: --type: unknown item type \"4294967296\"") + kTypeError, addUsage.c_str()},
      // missing and surplus arguments
      {{"add-file"}, "add-file: COMPONENT is required", "Usage: corlog add-file"},
      {{"add-dir", "C"}, "add-dir: ITEM is required", "Usage: corlog add-dir"},
      {{"add-reg", "C", "X", "Y"}, "add-reg: unexpected argument \"Y\"", "Usage: corlog add-reg"},
      {{"add-key", "C"}, "add-key: ITEM is required", "Usage: corlog add-key"},
      {{"add", "C", "X"}, "add: --type is required", addUsage.c_str()},
      {{"add", "C", "X", "--type"}, "add: --type needs a value (TYPE)", addUsage.c_str()},
      {{"add", "C", "X", "--type", "file", "--brand"}, "add: --brand needs a value (BRAND)", addUsage.c_str()},
      {{"add-driver"}, "add-driver: NAME is required", "Usage: corlog add-driver"},
      // a list stands in for the item, never beside it
      {{"add-file", "C", "X", "--from", "list.txt"}, "add-file: give ITEM or --from, not both",
       "Usage: corlog add-file"},
      {{"add-driver", "D", "--from", "-"}, "add-driver: give NAME or --from, not both", "Usage: corlog add-driver"},
      {{"add-reg", "C", "--from"}, "add-reg: --from needs a value (FILE)", "Usage: corlog add-reg"},
      {{"add-dir", "C", "--from", ""}, "add-dir: --from: an empty name is no list (- reads the standard input)",
       "Usage: corlog add-dir"},
      {{"record"}, "record: --from is required", "Usage: corlog record"},
      {{"record", "--from", "a", "--from", "b"}, "record: --from: given more than once", "Usage: corlog record"},
      {{"record", "--from", "a", "X"}, "record: unexpected argument \"X\"", "Usage: corlog record"},
      {{"installed"}, "installed: COMPONENT is required", "Usage: corlog installed"},
      {{"drivers"}, "drivers: --brand is required", "Usage: corlog drivers"},
      {{"drivers", "--brand", "OEM", "extra"}, "drivers: unexpected argument \"extra\"",
       "Usage: corlog drivers"},
      {{"show", "A", "B"}, "show: unexpected argument \"B\"", "Usage: corlog show"},
      {{"remove"}, "remove: COMPONENT is required", "Usage: corlog remove"},
      {{"remove", "C", "--driver"}, "remove: --driver needs a value (NAME)", "Usage: corlog remove"},
      {{"owner"}, "owner: ITEM or --match is required", "Usage: corlog owner"},
      {{"owner", "--match"}, "owner: --match needs a value (PATTERN)", "Usage: corlog owner"},
      {{"list", "C"}, "list: unexpected argument \"C\"", "Usage: corlog list"},
      {{"verify", "A", "B"}, "verify: unexpected argument \"B\"", "Usage: corlog verify"},
#ifndef _WIN32
      {{"--machine", "", "show"}, "show: --machine: an empty folder name is not a machine", "Usage: corlog show"},
#endif
      {{"add-file", "C", "X", "--debug-log"}, "add-file: --debug-log needs a value (FILE)", "Usage: corlog add-file"},
  };
  for (const Case& c : cases) {
    // Names the case in failure messages. The empty command line needs its own text, since it has
    // no first or last argument to read.
    const std::string what = c.args.empty() ? std::string("(nothing)") : c.args[0] + " ... " + c.args.back();
    ToolResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 2) << what;
    // The output must stay empty so that a script reading it never takes an error for an answer.
    EXPECT_EQ(result.out, "") << what;
    EXPECT_EQ(FirstLine(result.err), "corlog: " + c.message) << what;
    // All that follows the first line. Without a newline, npos + 1 wraps to 0 and the whole text
    // is searched.
    const std::string rest = result.err.substr(result.err.find('\n') + 1);
    // Searches and does not compare, because many cases give only the beginning of the usage line;
    // the exact text is checked in the test of the short usage.
    EXPECT_NE(rest.find(c.usage), std::string::npos) << what << "\n" << result.err;
    // Checked after each case, so a line that did record something is named in the failure.
    // Several cases hold a component and an item and are wrong only in what follows them.
    EXPECT_FALSE(Exists(UsrPath())) << what;
    EXPECT_FALSE(Exists(UlfPath())) << what;
  }
}

TEST_F(ToolTest, VersionGivesTheToolsAndTheLibrarysVersion) {
  ToolResult result = Run({"--version"});
  EXPECT_EQ(result.exitCode, 0);
  // The tool's version and the library's are separate lines, the second with the number that
  // GetDllVersion returns. The text is compared whole, so a new version of either has to be
  // entered here.
  EXPECT_EQ(result.out, "corlog 8.0.0.0\nCorLog.dll 8.0.0.0 (GetDllVersion: 8)\n");
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(Exists(UsrPath()));
}

TEST_F(ToolTest, SlashQuestionMarkAndDashQuestionMarkAreTheHelp) {
  struct Case {
    std::vector<std::string> args;
    // This command line is run too and the two outputs are compared, so the case does not depend
    // on the wording of the help.
    std::vector<std::string> same;  // the --help it gives
  };
  // The last case shows that the mark works behind a global option and an argument, and that the
  // help given is that of the subcommand on the line, here remove.
  const Case cases[] = {
      {{"/?"}, {"--help"}},
      {{"-?"}, {"--help"}},
      {{"add-file", "/?"}, {"add-file", "--help"}},
      {{"owner", "-?"}, {"owner", "--help"}},
      {{"--debug-log", "d.txt", "remove", "C", "/?"}, {"remove", "--help"}},
  };
  for (const Case& c : cases) {
    ToolResult result = Run(c.args);
    ToolResult help = Run(c.same);
    EXPECT_EQ(result.exitCode, 0) << c.args.back();
    EXPECT_EQ(result.err, "") << c.args.back();
    EXPECT_EQ(result.out, help.out) << c.args.back();
    // Equal outputs could both be empty or wrong; this makes sure that they are a help.
    EXPECT_NE(result.out.find("Usage: corlog"), std::string::npos) << result.out;
  }
  // Has to stand before the recordings below, which create this log.
  EXPECT_FALSE(Exists(UsrPath()));
  // After "--" they are texts; "/x" is a text anywhere, on Windows too.
  ASSERT_EQ(Run({"add-file", "C", "--", "/?"}).exitCode, 0);
  // No "--" is needed here: only "/?" as a whole is the help, and a path that starts with a slash
  // is an ordinary item.
  ASSERT_EQ(Run({"add-file", "C", "/opt/x"}).exitCode, 0);
  // Without the "--" this would be refused as an unexpected argument, because it starts with a
  // dash.
  ASSERT_EQ(Run({"add-file", "C", "--", "-notes.txt"}).exitCode, 0);
  // The three items stand in the order they were recorded, each as a file ("=1") of C. The "--"
  // itself is not recorded.
  EXPECT_EQ(Usr(), CrLf({"[C_Files]", "/?=1", "/opt/x=1", "-notes.txt=1", ""}));
}

TEST_F(ToolTest, AUsageErrorGivesTheShortUsageAndWhereTheHelpIs) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
    // Here the usage is the complete line, since the whole error output is compared.
    std::string usage;
    std::string pointer;
  };
  const std::string top = "Usage: corlog [OPTIONS] SUBCOMMAND";
  // The pointer for errors that belong to no subcommand; the others point to the help of their own
  // subcommand.
  const std::string more = "`corlog --help` for more";
  // Words that people try, such as help, version and -V, stay errors but name the form that works.
  // An unexpected option is repeated as it was typed: --brand "TARN" when the value is a word of
  // its own, --brand=OEM when it is joined. Two surplus arguments share one message in the plural.
  const Case cases[] = {
      {{"add-file", "C"}, "add-file: ITEM is required", "Usage: corlog add-file [OPTIONS] COMPONENT [ITEM]",
       "`corlog add-file --help` for more"},
      {{"drivers"}, "drivers: --brand is required", "Usage: corlog drivers [OPTIONS]",
       "`corlog drivers --help` for more"},
      {{}, "a subcommand is required", top, more},
      {{"frob"}, "unknown subcommand \"frob\"", top, more},
      {{"help"}, "unknown subcommand \"help\" (the help: corlog --help, or corlog SUBCOMMAND --help)", top, more},
      {{"version"}, "unknown subcommand \"version\" (the versions: corlog --version)", top, more},
      {{"-V"}, "unexpected argument \"-V\" (the versions: corlog --version)", top, more},
      // Named in the order of the line, with the way that works where there is one.
      {{"add-file", "X", "C:\\a", "--brand", "TARN"},
       "add-file: unexpected --brand \"TARN\": add-file records without a brand; under a brand: corlog add --type "
       "file --brand BRAND COMPONENT ITEM",
       "Usage: corlog add-file [OPTIONS] COMPONENT [ITEM]", "`corlog add-file --help` for more"},
      {{"add-key", "X", "--brand=OEM", "HKLM\\S"},
       "add-key: unexpected --brand=OEM: add-key records without a brand; under a brand: corlog add --type key "
       "--brand BRAND COMPONENT ITEM",
       "Usage: corlog add-key [OPTIONS] COMPONENT [ITEM]", "`corlog add-key --help` for more"},
      {{"list", "--dry-run"}, "list: unexpected --dry-run: list takes no --dry-run (remove, uninstall do)",
       "Usage: corlog list [OPTIONS]", "`corlog list --help` for more"},
      {{"add-reg", "C", "X", "Y", "Z"}, "add-reg: unexpected arguments \"Y\" \"Z\"",
       "Usage: corlog add-reg [OPTIONS] COMPONENT [ITEM]", "`corlog add-reg --help` for more"},
      {{"add-dir", "C", "-old"},
       "add-dir: unexpected argument \"-old\" (a text that starts with \"-\" goes after \"--\": corlog add-dir ... "
       "-- -old)",
       "Usage: corlog add-dir [OPTIONS] COMPONENT [ITEM]", "`corlog add-dir --help` for more"},
  };
  for (const Case& c : cases) {
    ToolResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    // Exactly three lines and nothing after them: message, usage, pointer. Printing the full help
    // after an error would fail here.
    EXPECT_EQ(result.err, "corlog: " + c.message + "\n" + c.usage + "\n" + c.pointer + "\n");
  }
  // Some of these lines name a component and an item, so a part of them could have been recorded
  // before the error was seen; none may be.
  EXPECT_FALSE(Exists(UsrPath()));
}

TEST_F(ToolTest, EveryHelpSaysWhetherItChangesTheLogAndStandsAlone) {
  // The sentences are shared by groups of subcommands, so a change of wording in the help is made
  // once here.
  const char kRecords[] = "Changes the log: records into the recording log CorFiles.usr";
  const char kConsolidates[] = "consolidates, merging CorFiles.usr and the legacy log into CorFiles.ulf";
  const char kNothing[] = "Changes nothing";
  struct Case {
    const char* subcommand;
    const char* says;
  };
  // Note the line between the queries: installed and drivers consolidate the logs and so change
  // them, while show, list, owner and verify leave them alone. Only uninstall touches more than
  // the log.
  const Case cases[] = {
      {"add-file", kRecords}, {"add-dir", kRecords},       {"add-reg", kRecords},
      {"add-key", kRecords},  {"add", kRecords},           {"add-driver", kRecords},
      {"record", kRecords},   {"installed", kConsolidates}, {"drivers", kConsolidates},
      {"show", kNothing},     {"list", kNothing},          {"owner", kNothing},
      {"verify", kNothing},   {"remove", "Changes the log: consolidates it, then unlinks"},
      {"uninstall", "Changes this machine and the log."},
  };
  for (const Case& c : cases) {
    ToolResult help = Run({c.subcommand, "--help"});
    EXPECT_EQ(help.exitCode, 0) << c.subcommand;
    // Help lines are wrapped at 90 columns: compare with the line breaks as spaces.
    std::string flat = help.out;
    // A sentence broken over two lines is found only after this, since the expected texts have
    // single spaces. The output itself is kept as it was for the failure message.
    for (char& ch : flat)
      if (ch == '\n') ch = ' ';
    EXPECT_NE(flat.find(c.says), std::string::npos) << c.subcommand << "\n" << help.out;
    // Required of each help, because an item that starts with a dash can come up with any
    // subcommand and a reader may see just this one help.
    EXPECT_NE(flat.find("goes after \"--\""), std::string::npos) << c.subcommand;
  }
  // The tool's own help is held to the same rule as the others: it has to be enough without a
  // further document or the library beside it.
  ToolResult top = Run({"--help"});
  EXPECT_EQ(top.out.find("README"), std::string::npos) << "the help points to no file beside the tool";
  EXPECT_NE(top.out.find("it needs no CorLog.dll beside it"), std::string::npos) << top.out;
  EXPECT_NE(top.out.find("goes after \"--\""), std::string::npos);
  // The plain recordings say how to record the same kind under a brand, add its item types.
  EXPECT_NE(Run({"add-reg", "--help"}).out.find("corlog add --type registry --brand BRAND COMPONENT ITEM"),
            std::string::npos);
  const std::string add = Run({"add", "--help"}).out;
  // The spaces around number and name tie each text to a row of the type table. The last text
  // tells why the tool refuses numbers outside it: the library would quietly record a special item
  // for them.
  for (const char* line : {"  0 component ", "  1 file ", "  4 key ", "  7 special ",
                           "records a special item, as 7, for every other number"})
    EXPECT_NE(add.find(line), std::string::npos) << line << "\n" << add;
  // The help lists both spellings together, as two names of one option.
  const std::string drivers = Run({"drivers", "--help"}).out;
  EXPECT_NE(drivers.find("--new-list,--with-new-list"), std::string::npos) << drivers;
}
