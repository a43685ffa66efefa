// Recording in bulk: --from FILE on every recording command and "record
// --from FILE" with lines of mixed kinds: one cycle for the whole list, the
// bytes of one call per line, the encodings a batch file or PowerShell
// writes, and a bad line failing the whole call with its line number.
#include <string>
#include <vector>

#include "ToolTest.h"
#include "support/WorkedExample.h"

#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

using tool_testing::ToolResult;

namespace {

// Runs corlog on lists of lines and compares its exit code, its messages and the bytes of the
// recording log with what is expected. A test starts from no log or from a known one, has List
// write the list, passes the name it returns after --from, and reads the log back with Usr.
// Recordings add to the log that is there, so a test that runs several cases resets it before
// each. Good lists must leave the bytes of single calls, and a bad line must leave the log as it
// was.
class BulkTest : public ToolTest {
 protected:
  // The list written to the scratch folder; the name corlog is given for it
  // (on the stand-in the host's path: a list is a file of this system).
  std::string List(const std::string& bytes, const std::string& name = "list.txt") {
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // that returns a string.
    EXPECT_TRUE(testing_support::WriteBytes(Scratch(name), bytes));
#ifdef _WIN32
    return Scratch(name);
#else
    return standin::MapPath(Scratch(name));
#endif
  }
  // Puts the recording log into a known state. Empty bytes mean no log at all, not a log of length
  // zero.
  static void StartLog(const std::string& bytes) {
    RemoveLogs();
    if (!bytes.empty()) {
      EXPECT_TRUE(testing_support::WriteBytes(UsrPath(), bytes));
    }
  }
};

// Writes the byte order mark FF FE and then each unit with its low byte first: U+20AC becomes AC
// 20. A character beyond U+FFFF is two units in a u16string and so takes four bytes: U+1F600 is
// D83D DE00 and becomes 3D D8 00 DE. ASCII text gets a zero byte after every character, which a
// std::string holds without ending there.
std::string Utf16Le(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

unsigned AnsiCodePage() {
#ifdef _WIN32
  return GetACP();
#else
  return 1252;
#endif
}

}  // namespace

TEST_F(BulkTest, EveryRecordingCommandRecordsTheLinesOfItsListInOneCall) {
  struct Case {
    std::vector<std::string> args;  // --from LIST follows
    std::string log;
  };
  // The expected logs show how the kinds differ. A file and a directory share [C_Files] and are
  // told apart by the value, 1 or 2; a registry entry and a key do the same in [C_Reg]. Type 8
  // leaves the value empty. add-driver takes no component, and --new-list moves its items to
  // DriverListNew. The brand Acme stands in the section name as given, while ZEB becomes
  // ZEB_ZuzeDU.
  const Case cases[] = {
      {{"add-file", "C"}, CrLf({"[C_Files]", "C:\\a.dll=1", "C:\\b.dll=1", ""})},
      {{"add-dir", "C"}, CrLf({"[C_Files]", "C:\\a.dll=2", "C:\\b.dll=2", ""})},
      {{"add-reg", "C"}, CrLf({"[C_Reg]", "C:\\a.dll=1", "C:\\b.dll=1", ""})},
      {{"add-key", "C"}, CrLf({"[C_Reg]", "C:\\a.dll=2", "C:\\b.dll=2", ""})},
      {{"add", "C", "--type", "start-link", "--brand", "Acme"},
       CrLf({"[C_Start,Acme]", "C:\\a.dll=1", "C:\\b.dll=1", ""})},
      {{"add", "C", "--type", "8"}, CrLf({"[C_Special]", "C:\\a.dll=", "C:\\b.dll=", ""})},
      {{"add-driver", "--brand", "ZEB", "--new-list"},
       CrLf({"[DriverListNew_Special,ZEB_ZuzeDU]", "C:\\a.dll=1", "C:\\b.dll=1", ""})},
      {{"record"}, CrLf({"[C_Files]", "C:\\a.dll=1", "C:\\b.dll=1", ""})},
  };
  for (const Case& c : cases) {
    // Without this the lines of one case would join the sections left by the case before it.
    RemoveLogs();
    const bool record = c.args[0] == "record";
    // Both lists hold the same two items with a comment and an empty line between them, so a log
    // of exactly two entries shows that those lines are skipped. For record each line carries its
    // own type and component, parted by tabs; the other commands take both from their arguments.
    const std::string list =
        List(record ? "file\tC\tC:\\a.dll\r\n# a comment\r\n\r\nfile\tC\tC:\\b.dll\r\n" : "C:\\a.dll\r\n# a comment\r\n\r\nC:\\b.dll\r\n");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--from", list});
    ToolResult result = Run(args);
    EXPECT_EQ(result.exitCode, 0) << c.args[0] << ": " << result.err;
    EXPECT_EQ(result.out, "") << c.args[0];
    EXPECT_EQ(result.err, "") << c.args[0];
    EXPECT_EQ(Usr(), c.log) << c.args[0];
  }
}

TEST_F(BulkTest, AListIsReadInEachEncodingThatBatchFilesAndPowerShellWrite) {
  // The expected log holds é as E9 and € as 80, which is right for code page 1252 only.
  if (AnsiCodePage() != 1252) GTEST_SKIP() << "needs code page 1252";
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The literal after the UTF-8 mark is split because a hex escape takes in every hex digit that
  // follows, so the C of "C:" would be read as part of \xBF. That same case ends without a line
  // end, and its last line must still be recorded. The UTF-16 list has U+65E5 in a comment: code
  // page 1252 cannot hold it, but a comment is not converted for the log, so the call succeeds.
  const Case cases[] = {
      {"UTF-8 with LF", "C:\\caf\xC3\xA9.dll\n# r\xC3\xA9sum\xC3\xA9\n\nC:\\b\xE2\x82\xAC.dll\n"},
      {"UTF-8 with its mark and CR LF, no last line end",
       "\xEF\xBB\xBF" "C:\\caf\xC3\xA9.dll\r\n\r\nC:\\b\xE2\x82\xAC.dll"},
      {"UTF-16 LE with its mark (PowerShell)", Utf16Le(u"C:\\caf\u00E9.dll\r\n# \u65E5\r\nC:\\b\u20AC.dll\r\n")},
      {"ANSI (not valid UTF-8)", "C:\\caf\xE9.dll\r\n#\xE9\r\nC:\\b\x80.dll\r\n"},
  };
  // The log holds code page 1252: "é" is E9, "€" is 80.
  const std::string log = CrLf({"[C_Files]", "C:\\caf\xE9.dll=1", "C:\\b\x80.dll=1", ""});
  for (const Case& c : cases) {
    RemoveLogs();
    ToolResult result = Run({"add-file", "C", "--from", List(c.bytes)});
    EXPECT_EQ(result.exitCode, 0) << c.what << ": " << result.err;
    EXPECT_EQ(result.err, "") << c.what;
    EXPECT_EQ(Usr(), log) << c.what;
  }
  // Without a mark, text that is valid UTF-8 is UTF-8, even where ANSI bytes
  // would have read as two characters.
  RemoveLogs();
  // The bytes C3 A9 are é in UTF-8 but two characters in code page 1252. The single E9 in the log
  // shows which reading was taken.
  EXPECT_EQ(Run({"add-file", "C", "--from", List("C:\\\xC3\xA9\n")}).exitCode, 0);
  EXPECT_EQ(Usr(), CrLf({"[C_Files]", "C:\\\xE9=1", ""}));
}

// A call with a bad line must exit with 2, name the line, and leave the log byte for byte as it
// was, even where good lines come before the bad one.
TEST_F(BulkTest, ALineThatCannotBeRecordedFailsTheWholeCallNamingItsLine) {
  struct Case {
    const char* command;
    std::string bytes;
    std::string message;  // after "corlog: COMMAND: line N of LIST"
  };
  // Taken from the system, so that the messages about unconvertible characters match under
  // whatever code page the test runs.
  const std::string cp = std::to_string(AnsiCodePage());
  const Case cases[] = {
      // refused by the log, as a single call would be
      {"add-file", "C:\\a.dll\n\n[x]\n",
       "line 3 of LIST: refused: the item starts with \"[\", which the Windows profile functions read as a "
       "section line"},
      {"add-file", "C:\\a.dll\r\nC:\\a=b.dll\r\n", "line 2 of LIST: refused: the item holds \"=\""},
      {"record", "file\tC\tC:\\a.dll\n# c\nspecial\tC\tShared\n",
       "line 3 of LIST: refused: the item is a key with a meaning of its own in the log"},
      {"record", "driver\t\tInstalledBy\tOEM\n",
       "line 1 of LIST: refused: the driver name is a key with a meaning of its own in the log"},
      {"record", "file\t C\tC:\\a.dll\n", "line 1 of LIST: refused: the component has white space at one end"},
      // malformed lines
      {"record", "file\tC\tC:\\a.dll\nbogus\tC\tx\n",
       "line 2 of LIST has the unknown item type \"bogus\" (a number from 0 to 8, or one of component, file, "
       "directory, registry, key, start-link, start-folder, special, driver, driver-new)"},
      // a number the log has no type for, as --type refuses it
      {"record", "file\tC\tC:\\a.dll\n42\tC\tx\n",
       "line 2 of LIST has the unknown item type \"42\" (a number from 0 to 8, or one of component, file, "
       "directory, registry, key, start-link, start-folder, special, driver, driver-new)"},
      {"record", "-1\tC\tx\n",
       "line 1 of LIST has the unknown item type \"-1\" (a number from 0 to 8, or one of component, file, "
       "directory, registry, key, start-link, start-folder, special, driver, driver-new)"},
      {"record", "file\tC\n", "line 1 of LIST has 2 fields where TYPE<TAB>COMPONENT<TAB>ITEM[<TAB>BRAND] takes 3 or 4"},
      {"record", "\n\nfile\tC\tX\tB\textra\n",
       "line 3 of LIST has 5 fields where TYPE<TAB>COMPONENT<TAB>ITEM[<TAB>BRAND] takes 3 or 4"},
      {"record", "driver\tC\tLaser\n",
       "line 1 of LIST names the component \"C\" for a driver: leave COMPONENT empty"},
      // an empty field is an unset variable of the script that wrote the list, brand or none
      {"record", "file\tC\tC:\\a.dll\ncomponent\t\tChild\n", "line 2 of LIST has an empty COMPONENT"},
      {"record", "component\t\tChild\tCorvane\n", "line 1 of LIST has an empty COMPONENT"},
      {"record", "file\t\tC:\\a.dll\n", "line 1 of LIST has an empty COMPONENT"},
      {"record", "file\tC\tC:\\a.dll\nfile\tC\t\n", "line 2 of LIST has an empty ITEM"},
      {"record", "driver\t\t\tOEM\n", "line 1 of LIST has an empty ITEM"},
      // texts that cannot be converted
      {"add-file", "C:\\a.dll\nC:\\\xE6\x97\xA5.dll\n",
       "line 2 of LIST holds the character U+65E5, which the ANSI code page " + cp + " cannot hold"},
      {"add-file", Utf16Le(u"C:\\a.dll\r\nC:\\b.dll\r\n\U0001F600\r\n"),
       "line 3 of LIST holds the character U+1F600, which the ANSI code page " + cp + " cannot hold"},
      {"add-file", "\xEF\xBB\xBF" "C:\\a.dll\nC:\\\xE9.dll\n",
       "line 2 of LIST is not UTF-8 text, though the list begins with the UTF-8 byte order mark"},
      {"add-file", std::string("C:\\a\0b\n", 7),
       "line 1 of LIST holds a NUL character (a UTF-16 list needs its byte order mark)"},
  };
  // A log with content, so that a call that replaced, cut or extended it would show.
  const std::string before = testing_support::WorkedExampleLog();
  for (const Case& c : cases) {
    StartLog(before);
    const std::string list = List(c.bytes);
    std::vector<std::string> args = {c.command};
    // record finds the component on each line; the other commands here need it as an argument.
    if (std::string(c.command) != "record") args.push_back("C");
    args.insert(args.end(), {"--from", list});
    ToolResult result = Run(args);
    std::string message = c.message;
    // The cases write LIST for the list's path, which is known only here. Each message must hold
    // that word: without it find gives npos and replace throws.
    message.replace(message.find("LIST"), 4, list);
    EXPECT_EQ(result.exitCode, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, "corlog: " + std::string(c.command) + ": " + message + "; nothing was recorded\n");
    EXPECT_EQ(Usr(), before) << c.message << ": the lines before it are not recorded either";
  }
  // A list that is not there.
  StartLog(before);
  // The name of a real list with an ending added, so it has the form corlog is given elsewhere but
  // leads to no file.
  const std::string missing = List("x") + ".absent";
  ToolResult result = Run({"record", "--from", missing});
  EXPECT_EQ(result.exitCode, 2);
  // Only the start is compared, because the reason in the brackets comes from the system and its
  // wording may differ.
  EXPECT_EQ(result.err.rfind("corlog: record: the list " + missing + " cannot be read (", 0), 0u) << result.err;
  EXPECT_EQ(Usr(), before);
}

TEST_F(BulkTest, RecordingAListLeavesTheBytesOfOneCallPerLine) {
  // Every kind, brands that change from line to line, shared components, both
  // driver lists; each line beside the single call that records the same.
  struct Line {
    std::string line;
    std::vector<std::string> call;
  };
  // The types are given as names in mixed case and as numbers, since both forms must reach the
  // same kind. Repeats are deliberate: ui.dll is recorded twice, and the directory C:\\Program
  // Files\\Printer under Corvane is already in the starting log. The component field of a driver
  // line stays empty, which leaves two tabs in a row.
  const std::vector<Line> lines = {
      {"component\tInstall\tPrinter\tCorvane", {"add", "Install", "Printer", "--type", "component", "--brand", "Corvane"}},
      {"file\tPrinter\tC:\\Program Files\\Printer\\ui.dll", {"add-file", "Printer", "C:\\Program Files\\Printer\\ui.dll"}},
      {"2\tPrinter\tC:\\Program Files\\Printer\tCorvane",
       {"add", "Printer", "C:\\Program Files\\Printer", "--type", "2", "--brand", "Corvane"}},
      {"Registry\tPrinter\tHKEY_LOCAL_MACHINE\\Software\\Printer\\Path",
       {"add-reg", "Printer", "HKEY_LOCAL_MACHINE\\Software\\Printer\\Path"}},
      {"key\tPrinter\tHKEY_LOCAL_MACHINE\\Software\\Printer\tAcme",
       {"add", "Printer", "HKEY_LOCAL_MACHINE\\Software\\Printer", "--type", "key", "--brand", "Acme"}},
      {"component\tPrinter\tMonitor\tCorvane", {"add", "Printer", "Monitor", "--type", "component", "--brand", "Corvane"}},
      {"start-link\tMonitor\tMonitor.lnk\tCorvane",
       {"add", "Monitor", "Monitor.lnk", "--type", "start-link", "--brand", "Corvane"}},
      {"start-folder\tMonitor\tPrinter Tools\tgeneric",
       {"add", "Monitor", "Printer Tools", "--type", "start-folder", "--brand", "generic"}},
      {"8\tPrinter\tNote", {"add", "Printer", "Note", "--type", "8"}},
      {"driver\t\tSample Laser 100\tCorvane", {"add-driver", "Sample Laser 100", "--brand", "Corvane"}},
      {"driver-new\t\tSample Laser 200", {"add-driver", "Sample Laser 200", "--new-list"}},
      {"DRIVER-NEW\t\tSample Laser 300\tZEB", {"add-driver", "Sample Laser 300", "--new-list", "--brand", "ZEB"}},
      {"file\tPrinter\tC:\\Program Files\\Printer\\ui.dll", {"add-file", "Printer", "C:\\Program Files\\Printer\\ui.dll"}},
      {"component\tInstall\tRuntime\tOEM", {"add", "Install", "Runtime", "--type", "component", "--brand", "OEM"}},
      {"file\tRuntime\tC:\\Windows\\system32\\rt.dll\tTarn",
       {"add", "Runtime", "C:\\Windows\\system32\\rt.dll", "--type", "file", "--brand", "Tarn"}},
  };
  const std::string before = testing_support::WorkedExampleLog();
  StartLog(before);
  // The log these calls leave is the reference for the list below, so a call that fails must end
  // the test.
  for (const Line& l : lines) ASSERT_EQ(Run(l.call).exitCode, 0) << l.line;
  const std::string oneByOne = Usr();

  std::string text = "# the sample printer\r\n";
  for (const Line& l : lines) text += l.line + "\r\n";
  // Back to the same starting bytes; otherwise the list would be recorded on top of the single
  // calls.
  StartLog(before);
  ToolResult result = Run({"record", "--from", List(text)});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Usr(), oneByOne);
  // Guards the comparison above, which would also hold if neither way had recorded anything.
  EXPECT_NE(Usr(), before);

  // The same holds for a command's own list.
  StartLog(before);
  // C:\\a.dll comes first and again last, so the list must treat a repeated item as repeated calls
  // do.
  for (const char* item : {"C:\\a.dll", "C:\\b.dll", "C:\\a.dll"}) ASSERT_EQ(Run({"add-dir", "Printer", item}).exitCode, 0);
  const std::string dirs = Usr();
  StartLog(before);
  EXPECT_EQ(Run({"add-dir", "Printer", "--from", List("C:\\a.dll\nC:\\b.dll\nC:\\a.dll\n")}).exitCode, 0);
  EXPECT_EQ(Usr(), dirs);
}

TEST_F(BulkTest, AListOnTheStandardInputIsRecordedAndADashItemStaysAFileNamedDash) {
  const std::string input = Scratch("input.txt");
  ASSERT_TRUE(testing_support::WriteBytes(input, "C:\\a.dll\r\nC:\\b.dll\r\n"));
  ToolResult result = RunWithInput({"add-file", "C", "--from", "-"}, input);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // "-" as the item is the item: the standard input is not read.
  result = RunWithInput({"add-file", "C", "-"}, input);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The log was not reset between the two calls, so it holds the two lines of the first and the
  // dash of the second.
  EXPECT_EQ(Usr(), CrLf({"[C_Files]", "C:\\a.dll=1", "C:\\b.dll=1", "-=1", ""}));

  // record, from a UTF-16 list as PowerShell pipes it, with a bad line.
  ASSERT_TRUE(testing_support::WriteBytes(input, Utf16Le(u"file\tC\tC:\\c.dll\r\nfile\tC\r\n")));
  // The first line of the piped list is good, so C:\\c.dll would turn up in the log if lines were
  // recorded before the whole list was checked.
  const std::string before = Usr();
  result = RunWithInput({"record", "--from", "-"}, input);
  EXPECT_EQ(result.exitCode, 2);
  // The message says "standard input" where it would otherwise give the list's path.
  EXPECT_EQ(result.err,
            "corlog: record: line 2 of standard input has 2 fields where TYPE<TAB>COMPONENT<TAB>ITEM[<TAB>BRAND] "
            "takes 3 or 4; nothing was recorded\n");
  EXPECT_EQ(Usr(), before);
}

TEST_F(BulkTest, AListOfCommentsAndEmptyLinesOnlyRecordsNothingAndMakesNoLog) {
  // The three lists are an empty file, one with a comment, an empty line and a line of blanks, and
  // one whose comment follows the UTF-8 mark. Every element is spelled as std::string because a
  // braced list in a range-for must have a single type.
  for (const std::string& bytes : {std::string(), std::string("# nothing yet\r\n\r\n   \r\n"),
                                   std::string("\xEF\xBB\xBF# \xE6\x97\xA5\n")}) {
    ToolResult result = Run({"add-key", "C", "--from", List(bytes)});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Checks for the file itself, since an empty log would be wrong too. No reset is needed
    // between the lists as long as none of them makes a log.
    EXPECT_FALSE(Exists(UsrPath()));
  }
}
