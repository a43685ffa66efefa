// IniFile and IniSection: parsing and its messages, name folding, key order and
// merge order, the walk, the exact bytes written, and a write that fails
// without harming the file it was to replace.
#include "ini/IniFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <algorithm>
#include <chrono>
#include <memory_resource>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ini/IniSection.h"
#include "ini/RoundTrip.h"
#include "ini/TextFile.h"
#include "support/HeldFile.h"
#include "support/TestMemory.h"
#include "support/TestMachine.h"
#include "diag/DebugLog.h"
#include "winapi/WinApi.h"
#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

using testing_support::CrLf;
using testing_support::DiagnosticCapture;
using testing_support::FileExists;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

const std::string kMark("\xFF\xFE", 2);

std::string Utf16(const std::string& narrowAscii) {
  std::string bytes;
  for (char c : narrowAscii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// A section's entries through the walk that callers use.
Pairs Walk(IniSection& section) {
  Pairs pairs;
  CStdString key;
  CStdString value;
  if (!section.First()) return pairs;
  while (section.GetCurrentValue(key, value)) {
    pairs.emplace_back(key, value);
    section.Next();
  }
  return pairs;
}

std::vector<std::string> SectionNames(const IniFile& ini) {
  std::vector<std::string> names;
  for (size_t i = 0; i < ini.GetSectionCount(); ++i) names.push_back(ini.GetSection(i)->GetName());
  return names;
}

// Diagnostic lines caught at the stream itself, for cases in which no file
// can be written (a full disk refuses the diagnostic file too).
class StreamCapture {
 public:
  StreamCapture() : previous_(DebugLog::Get().rdbuf(&buffer_)) {}
  ~StreamCapture() { DebugLog::Get().rdbuf(previous_); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(buffer_.str());
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
  }

 private:
  std::stringbuf buffer_;
  std::streambuf* previous_;
};

class IniFileTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    path_ = Scratch("CorFiles.ulf");
    diagnostics_.reset(new DiagnosticCapture(Scratch("diag.log")));
  }
  void TearDown() override {
    diagnostics_.reset();
    MachineTest::TearDown();
  }

  std::vector<std::string> Messages() const { return diagnostics_->Lines(); }

  // Reads the bytes as a file into the document.
  bool ReadText(IniFile& ini, const std::string& bytes, const std::string& name = "in.ini") {
    EXPECT_TRUE(WriteBytes(Scratch(name), bytes));
    return ini.Read(Scratch(name));
  }

  std::string Written(const IniFile& ini) {
    EXPECT_TRUE(ini.Write(path_));
    return ReadBytes(path_);
  }

  std::string path_;
  std::unique_ptr<DiagnosticCapture> diagnostics_;
};

TEST_F(IniFileTest, ReadReportsEachMalformedLineWithItsNumber) {
  IniFile ini;
  ASSERT_TRUE(ReadText(ini, CrLf({
                                "orphan=1",            // 1: before any section
                                "; comment",           // 2
                                "",                    // 3
                                "  [ Drivers ]  ",     // 4
                                "=novalue",            // 5: no name
                                "[  ]",                // 6: empty name, stays in Drivers
                                "after=2",             // 7
                                "[unterminated",       // 8: a key line
                                "[A] ; note",          // 9: a key line too
                                "# hash",              // 10
                                "path=C:\\x;y #z",     // 11
                                "[]",                  // 12
                                "\t last = \"v\" \t",  // 13
                            }),
                       "bad.ini"));
  const std::string f = Scratch("bad.ini");
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "IniFile::Read " + f + " [line 1]: Data found that does not belong to any section",
                            "IniFile::Read " + f + " [line 5]: Could not parse name=value line",
                            "IniFile::Read " + f + " [line 6]: Empty section",
                            "IniFile::Read " + f + " [line 12]: Empty section",
                        }));
  ASSERT_EQ(SectionNames(ini), (std::vector<std::string>{"Drivers"}));
  EXPECT_EQ(Walk(*ini.GetSection(0)), (Pairs{{"after", "2"},
                                             {"[unterminated", ""},
                                             {"[A] ; note", ""},
                                             {"path", "C:\\x;y #z"},
                                             {"last", "v"}}));
}

TEST_F(IniFileTest, NarrowLinesReadAsTheGeneralReaderReadsThemWhereverTheirBytesFall) {
  // Narrow text is split where it lies, sixteen bytes at a time; UTF-16
  // text goes line by line through the general reader. The same lines, with
  // LF, CR, NUL and "=" moved through every place of a block and into the
  // last bytes of the text, must give the same document and the same report.
  const std::vector<std::string> shapes = {
      "[S#]", "#k=v", "#k=v=w", "#k", "  \r #k=v", "  \r #k\rz=v", "#k=v\rx", "#k=\"v\"",
      "#key=value\rand more text after it",
      std::string("#k\0=v", 5), std::string("#k=v\0\r", 6), "\t# k = v ", "#k=v\r", "[#\r]", "#[a]=b]",
  };
  for (size_t pad = 0; pad < 18; ++pad) {
    std::string text;
    for (const std::string& shape : shapes) {
      std::string line = shape;
      line.replace(line.find('#'), 1, std::string(pad, 'x'));
      text += "[S]\r\n" + line + "\r\n";
    }
    for (size_t cut = text.size() - 12; cut <= text.size(); ++cut) {
      const std::string narrow = text.substr(0, cut);
      IniFile fast;
      fast.ReadFromBytes("fast.ini", narrow);
      IniFile general;
      general.ReadFromBytes("general.ini", kMark + Utf16(narrow));
      ASSERT_EQ(SectionNames(fast), SectionNames(general)) << "pad " << pad << ", cut at " << cut;
      for (size_t i = 0; i < fast.GetSectionCount(); ++i)
        ASSERT_EQ(Walk(*fast.GetSection(i)), Walk(*general.GetSection(i))) << "pad " << pad << ", cut at " << cut;
      ASSERT_EQ(fast.GetReadReports()[0].skipped, general.GetReadReports()[0].skipped) << pad << " " << cut;
      ASSERT_EQ(fast.GetReadReports()[0].firstSkipped, general.GetReadReports()[0].firstSkipped) << pad;
    }
  }
}

TEST_F(IniFileTest, ReadOfAMissingFileFailsQuietlyAndAnEmptyFileAddsNothing) {
  IniFile ini;
  ini.SetValue("Keep", "k", "v");
  EXPECT_FALSE(ini.Read(Scratch("missing.ini")));
  EXPECT_FALSE(ini.Read(""));
  EXPECT_TRUE(ReadText(ini, ""));
  EXPECT_EQ(SectionNames(ini), (std::vector<std::string>{"Keep"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{}));
}

TEST_F(IniFileTest, SplitNameValueAndUnquote) {
  struct Case {
    std::string line;
    bool split;
    std::string name;
    std::string value;
  } cases[] = {
      {"Key", true, "Key", ""},
      {"a=b=c", true, "a", "b=c"},
      {"Path = \"  C:\\x  \"", true, "Path", "  C:\\x  "},
      {"k=\"\"", true, "k", ""},
      {"k=\"", true, "k", "\""},
      {"k=  \"q\"  ", true, "k", "q"},
      {"k=\"a\"b\"", true, "k", "a\"b"},
      {"k = v ; c", true, "k", "v ; c"},
      {"k\t=\t", true, "k", ""},
      {"=v", false, "", ""},
  };
  for (const Case& c : cases) {
    CStdString name = "stale";
    CStdString value = "stale";
    EXPECT_EQ(IniFile::SplitNameValue(c.line, name, value), c.split) << c.line;
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
  CStdString text = " \"\"\" ";
  IniFile::Unquote(text);
  EXPECT_EQ(text, "\"");
}

TEST_F(IniFileTest, QuotedBlanksSurviveReadingAndWritingBack) {
  IniFile ini;
  ASSERT_TRUE(ReadText(ini, CrLf({"[S]", "Path = \"  x  \""})));
  CStdString value;
  ASSERT_TRUE(ini.FindSection("S")->GetValue("path", value));
  EXPECT_EQ(value, "  x  ");
  EXPECT_EQ(Written(ini), CrLf({"[S]", "Path=\"  x  \"", ""}));

  IniFile again;
  ASSERT_TRUE(again.Read(path_));
  ASSERT_TRUE(again.FindSection("S")->GetValue("Path", value));
  EXPECT_EQ(value, "  x  ");
}

// What the writer makes of a value the reader would trim or unquote, and of a
// key line that would read as a section line: one more pair of quotes, which
// the reader takes away again. Everything else is written as stored.
TEST_F(IniFileTest, ValuesTheReaderWouldChangeAreWrittenInOneMorePairOfQuotes) {
  struct Case {
    std::string key;
    std::string value;
    std::string line;
  } cases[] = {
      {"a", " x ", "a=\" x \""},
      {"b", "\"\"", "b=\"\"\"\""},
      {"c", "\"\"\"\"", "c=\"\"\"\"\"\""},
      {"d", " ", "d=\" \""},
      {"e", "\"q\"", "e=\"\"q\"\""},
      {"f", "\tx", "f=\"\tx\""},
      {"[", "]", "[=\"]\""},
      {"[x", "y]", "[x=\"y]\""},
      // Written as they always were:
      {"g", "\"", "g=\""},
      {"h", "a\"b\"", "h=a\"b\""},
      {"i", "\"a", "i=\"a"},
      {"j", "]", "j=]"},
      {"[k]", "", "[k]="},
      {"l", "", "l="},
      {"m", "C:\\a b;c #d=e", "m=C:\\a b;c #d=e"},
      {"n y", "x\xE9", "n y=x\xE9"},
  };
  for (uint32_t encoding : {TextFile::EncodingAnsi, TextFile::EncodingUtf16}) {
    IniFile ini;
    ini.SetEncoding(encoding);
    std::vector<std::string> lines{"[S]"};
    for (const Case& c : cases) {
      ini.SetValue("S", c.key, c.value);
      lines.push_back(c.line);
    }
    lines.push_back("");
    const std::string expected = CrLf(lines);
    const std::string written = Written(ini);
    if (encoding == TextFile::EncodingAnsi) {
      EXPECT_EQ(written, expected);
    }

    IniFile back;
    ASSERT_TRUE(back.Read(path_));
    ASSERT_EQ(SectionNames(back), (std::vector<std::string>{"S"}));
    Pairs pairs;
    for (const Case& c : cases) pairs.emplace_back(c.key, c.value);
    EXPECT_EQ(Walk(*back.GetSection(0)), pairs);
    EXPECT_EQ(Written(back), written);  // the same bytes again
  }
  EXPECT_EQ(Messages(), (std::vector<std::string>{}));
}

// Keys the file cannot give back, and values with a line break or a NUL, are
// not stored: one line each, with CR, LF and NUL shown escaped.
TEST_F(IniFileTest, KeysAndValuesThatCannotBeReadBackAreDropped) {
  struct Case {
    std::string key;
    std::string value;
    std::string message;
  } cases[] = {
      {" k", "1", "dropped key \" k\" of section S: the key has white space at one end"},
      {"k\t", "1", "dropped key \"k\t\" of section S: the key has white space at one end"},
      {"x=y", "1", "dropped key \"x=y\" of section S: the key holds \"=\""},
      {";hidden", "1", "dropped key \";hidden\" of section S: the key starts with \";\" or \"#\""},
      {"#hidden", "1", "dropped key \"#hidden\" of section S: the key starts with \";\" or \"#\""},
      {"a\rb", "1", "dropped key \"a\\rb\" of section S: the key holds a line break"},
      {std::string("a\0b", 3), "1", "dropped key \"a\\0b\" of section S: the key holds a NUL"},
      {"v1", "1\r\n[Install]\r\nInjected=1",
       "dropped key \"v1\" of section S: its value \"1\\r\\n[Install]\\r\\nInjected=1\" holds a line break"},
      {"v2", "a\nb", "dropped key \"v2\" of section S: its value \"a\\nb\" holds a line break"},
      {"v3", std::string("a\0b", 3), "dropped key \"v3\" of section S: its value \"a\\0b\" holds a NUL"},
  };
  IniFile ini;
  ini.SetValue("S", "kept", "1");
  ini.SetValue("S", "v1", "old");
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    ini.SetValue("S", c.key, c.value);
    expected.push_back("IniSection::SetValue: " + c.message);
  }
  // Through the section itself, and before a section is made for it.
  EXPECT_FALSE(ini.FindSection("S")->SetValue("", "1"));
  expected.push_back("IniSection::SetValue: dropped key \"\" of section S: the key is empty");
  ini.SetValue("Other", "=", "1");
  expected.push_back("IniSection::SetValue: dropped key \"=\" of section Other: the key holds \"=\"");
  EXPECT_EQ(Messages(), expected);
  EXPECT_EQ(SectionNames(ini), (std::vector<std::string>{"S"}));
  EXPECT_EQ(Written(ini), CrLf({"[S]", "kept=1", "v1=old", ""}));
}

// Keys that come in from outside must also read the same through the Windows
// profile functions, which take every line starting with "[" and holding a
// "]" as a section line; KeyFault's faults come first.
TEST_F(IniFileTest, ProfileKeyFaultRefusesWhatTheProfileFunctionsReadDifferently) {
  struct Case {
    std::string key;
    RoundTrip::Fault fault;
  } cases[] = {
      {"[Setup] readme.txt", RoundTrip::SectionMark},
      {"[Setup]", RoundTrip::SectionMark},
      {"[Setup", RoundTrip::SectionMark},
      {"[", RoundTrip::SectionMark},
      {"[]", RoundTrip::SectionMark},
      {"[a=b]", RoundTrip::EqualsSign},
      {" [a]", RoundTrip::OuterBlank},
      {"", RoundTrip::Empty},
      {";[a]", RoundTrip::CommentMark},
      {"[a\nb]", RoundTrip::LineBreak},
      {"C:\\[Setup]\\readme.txt", RoundTrip::None},
      {"readme [1].txt", RoundTrip::None},
      {"]a[", RoundTrip::None},
      {"a]", RoundTrip::None},
      {"\xA0[a]", RoundTrip::None},  // a no-break space is no blank to either reader
      {"\"[a]\"", RoundTrip::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundTrip::ProfileKeyFault(c.key), c.fault) << c.key;
    EXPECT_EQ(RoundTrip::KeyFault(c.key), c.fault == RoundTrip::SectionMark ? RoundTrip::None : c.fault) << c.key;
  }
  EXPECT_EQ(RoundTrip::KeyFault("[Setup] readme.txt"), RoundTrip::None);
  EXPECT_STREQ(RoundTrip::Describe(RoundTrip::SectionMark),
               "starts with \"[\", which the Windows profile functions read as a section line");
}

// The rule is one for texts that come in, not for the document: a key
// starting with "[" that a file already holds is read, kept and written back.
TEST_F(IniFileTest, KeysStartingWithABracketThatAFileHoldsStayAsTheyAre) {
  const std::string text = CrLf({"[P_Files]", "[Setup] readme.txt=1", "[Setup] ; old=1", "after=1", ""});
  IniFile ini;
  ASSERT_TRUE(ReadText(ini, text));
  EXPECT_EQ(SectionNames(ini), (std::vector<std::string>{"P_Files"}));
  EXPECT_EQ(Walk(*ini.FindSection("P_Files")),
            (Pairs{{"[Setup] readme.txt", "1"}, {"[Setup] ; old", "1"}, {"after", "1"}}));
  EXPECT_EQ(Written(ini), text);
  EXPECT_TRUE(ini.FindSection("P_Files")->SetValue("[Other", "2"));
  EXPECT_TRUE(Messages().empty());
}

// The reader and the writer agree: a file in the writer's form reads back and
// is written again byte for byte.
TEST_F(IniFileTest, QuotedValuesSurviveReadWriteRead) {
  const std::string text = CrLf({"[S]", "a=\"\"\"\"", "b=\" \"", "[=\"]\"", "c=\"\"", ""});
  IniFile ini;
  ASSERT_TRUE(ReadText(ini, text));
  EXPECT_EQ(Walk(*ini.FindSection("S")), (Pairs{{"a", "\"\""}, {"b", " "}, {"[", "]"}, {"c", ""}}));
  EXPECT_EQ(Written(ini), CrLf({"[S]", "a=\"\"\"\"", "b=\" \"", "[=\"]\"", "c=", ""}));
  IniFile back;
  ASSERT_TRUE(back.Read(path_));
  EXPECT_EQ(Walk(*back.FindSection("S")), (Pairs{{"a", "\"\""}, {"b", " "}, {"[", "]"}, {"c", ""}}));
}

TEST_F(IniFileTest, SectionsWhoseNameCannotBeReadBackAreLeftOut) {
  IniFile ini;
  ini.SetValue("A", "x", "1");
  ini.GetOrAddSection(" Install")->SetValue("k", "1");
  ini.GetOrAddSection("B\r\n[Install");
  ini.GetOrAddSection(std::string("C\0D", 3));
  ini.SetValue("E", "y", "2");
  EXPECT_EQ(Written(ini), CrLf({"[A]", "x=1", "", "[E]", "y=2", ""}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "IniSection::Write: left out section \" Install\" with its 1 keys: the name has white "
                            "space at one end",
                            "IniSection::Write: left out section \"B\\r\\n[Install\" with its 0 keys: the name holds a "
                            "line break",
                            "IniSection::Write: left out section \"C\\0D\" with its 0 keys: the name holds a NUL",
                        }));
}

TEST_F(IniFileTest, TheReadReportCountsTheLinesThatWereNotTakenWhole) {
  IniFile ini;
  ASSERT_TRUE(ReadText(ini, CrLf({"[A]", "k=1", "; comment", ""}), "clean.ini"));
  ASSERT_TRUE(ReadText(ini,
                       CrLf({"; comment", "orphan=1", "[B]", "=x", "[]", "v=1\r2", std::string("n\0ul=1", 6), "ok=1",
                             "[C\rD]", "lost=1", "[B]", "more=1"}),
                       "bad.ini"));
  EXPECT_FALSE(ini.Read(Scratch("missing.ini")));
  ASSERT_EQ(ini.GetReadReports().size(), 2u);
  const IniFile::ReadReport& clean = ini.GetReadReports()[0];
  EXPECT_EQ(clean.file, Scratch("clean.ini"));
  EXPECT_TRUE(clean.opened);
  EXPECT_EQ(clean.skipped, 0u);
  const IniFile::ReadReport& bad = ini.GetReadReports()[1];
  EXPECT_EQ(bad.file, Scratch("bad.ini"));
  EXPECT_TRUE(bad.opened);
  // orphan, "=x", "[]", the CR in a value, the NUL, a section name with a CR
  // and the key after it
  EXPECT_EQ(bad.skipped, 7u);
  EXPECT_EQ(bad.firstSkipped, 2u);
  EXPECT_TRUE(bad.keptAs.empty());
  EXPECT_EQ(SectionNames(ini), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Walk(*ini.FindSection("B")), (Pairs{{"n", ""}, {"ok", "1"}, {"more", "1"}}));
  EXPECT_TRUE(diagnostics_->Has("IniFile::Read " + Scratch("bad.ini") +
                                " [line 9]: Section name that cannot be written back: \"C\\rD\""));

  IniFile other;
  other.AdoptReadReports(ini);
  EXPECT_EQ(other.GetReadReports().size(), 2u);
#ifndef _WIN32
  ASSERT_TRUE(WriteBytes(path_, CrLf({"[A]"})));
  standin::SetReadLocked(path_, true);
  IniFile locked;
  EXPECT_FALSE(locked.Read(path_));
  standin::SetReadLocked(path_, false);
  ASSERT_EQ(locked.GetReadReports().size(), 1u);
  EXPECT_FALSE(locked.GetReadReports()[0].opened);
#endif
}

// A file read with lines that could not be parsed is copied aside, once per
// content, before it is first replaced; the document then goes on as read.
TEST_F(IniFileTest, AFileWithUnparsedLinesIsKeptAsideBeforeItIsReplaced) {
  const std::string junk = std::string("\xFE\xFF\0[\0I\0n\0s\0t\0a\0l\0l\0]\0\r\0\n", 24) + "x=1\r\n[S]\r\nk=1\r\n";
  ASSERT_TRUE(WriteBytes(path_, junk));
  IniFile ini;
  ASSERT_TRUE(ini.Read(path_));
  diagnostics_->Clear();
  ASSERT_TRUE(ini.Write(path_));
  std::vector<std::string> copies = testing_support::UnreadableCopies(path_);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(testing_support::IsUnreadableCopyName(path_, copies[0])) << copies[0];
  EXPECT_EQ(ReadBytes(copies[0]), junk);
  EXPECT_EQ(ReadBytes(path_), CrLf({"[S]", "k=1", ""}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"IniFile::KeepUnparsed: " + path_ +
                                                  " had 2 lines that could not be parsed, the first at line 1; "
                                                  "the original is kept as " + copies[0]}));
  EXPECT_EQ(ini.GetReadReports()[0].keptAs, copies[0]);
  EXPECT_FALSE(FileExists(path_ + ".unreadable.tmp"));

  // Written again, or the same content met again: no second copy.
  ASSERT_TRUE(ini.Write(path_));
  ASSERT_TRUE(WriteBytes(path_, junk));
  IniFile again;
  ASSERT_TRUE(again.Read(path_));
  diagnostics_->Clear();
  ASSERT_TRUE(again.Write(path_));
  EXPECT_EQ(testing_support::UnreadableCopies(path_), copies);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"IniFile::KeepUnparsed: " + path_ +
                                                  " had 2 lines that could not be parsed, the first at line 1; "
                                                  "the original is kept as " + copies[0]}));

  // Another content gets a copy of its own; a clean file gets none.
  ASSERT_TRUE(WriteBytes(path_, "orphan\r\n" + junk));
  IniFile other;
  ASSERT_TRUE(other.Read(path_));
  ASSERT_TRUE(other.KeepUnparsed(path_));
  copies = testing_support::UnreadableCopies(path_);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_TRUE(ReadBytes(copies[0]) == "orphan\r\n" + junk || ReadBytes(copies[1]) == "orphan\r\n" + junk);
  IniFile clean;
  ASSERT_TRUE(WriteBytes(path_, CrLf({"[S]", "k=1"})));
  ASSERT_TRUE(clean.Read(path_));
  ASSERT_TRUE(clean.Write(path_));
  EXPECT_EQ(testing_support::UnreadableCopies(path_).size(), 2u);
}

#ifndef _WIN32
TEST_F(IniFileTest, AFileThatCannotBeKeptAsideIsNotReplaced) {
  const std::string junk = "orphan=1\r\n[S]\r\nk=1\r\n";
  ASSERT_TRUE(WriteBytes(path_, junk));
  IniFile ini;
  ASSERT_TRUE(ini.Read(path_));
  StreamCapture stream;
  standin::SetDiskFull(true);
  bool written = ini.Write(path_);
  standin::SetDiskFull(false);
  EXPECT_FALSE(written);
  ASSERT_EQ(stream.Lines().size(), 1u);
  EXPECT_EQ(stream.Lines()[0].rfind("IniFile::KeepUnparsed: " + path_ +
                                        " has 1 line that could not be parsed and no copy of it could be made",
                                    0),
            0u)
      << stream.Lines()[0];
  EXPECT_EQ(ReadBytes(path_), junk);
  EXPECT_EQ(testing_support::UnreadableCopies(path_).size(), 0u);
  EXPECT_FALSE(FileExists(path_ + ".unreadable.tmp"));
  EXPECT_FALSE(FileExists(path_ + ".tmp"));
}

// The copy that could not be made is named with the code of the call that
// failed, in the line and in the write's result: the read of the original or
// a write of the copy.
TEST_F(IniFileTest, AFailedKeepAsideNamesTheCodeOfTheCallThatFailed) {
  struct Case {
    const char* name;
    void (*fault)(const std::string& path, bool on);
    DWORD error;
  };
  const Case cases[] = {
      {"the original cannot be read", [](const std::string& path, bool on) { standin::SetReadLocked(path, on); },
       ERROR_SHARING_VIOLATION},
      {"a read of the original fails",
       [](const std::string& path, bool on) { standin::SetReadFailsAfter(path, on ? 4 : -1, ERROR_CRC); },
       ERROR_CRC},
      {"the disk is full", [](const std::string&, bool on) { standin::SetDiskFull(on); }, ERROR_DISK_FULL},
  };
  const std::string junk = "orphan=1\r\n[S]\r\nk=1\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteBytes(path_, junk));
    IniFile ini;
    ASSERT_TRUE(ini.Read(path_));
    StreamCapture stream;
    c.fault(path_, true);
    const bool written = ini.Write(path_);
    c.fault(path_, false);
    EXPECT_FALSE(written);
    EXPECT_EQ(stream.Lines(), (std::vector<std::string>{"IniFile::KeepUnparsed: " + path_ +
                                                        " has 1 line that could not be parsed and no copy of it "
                                                        "could be made (error code " +
                                                        std::to_string(c.error) + "); it is left as it is"}));
    EXPECT_EQ(ini.LastWriteResult().step, FileResult::StepKeepAside);
    EXPECT_EQ(ini.LastWriteResult().error, c.error);
    EXPECT_EQ(ini.LastWriteResult().file, path_);
    EXPECT_EQ(ReadBytes(path_), junk);
    EXPECT_EQ(testing_support::UnreadableCopies(path_).size(), 0u);
  }
}
#endif

TEST_F(IniFileTest, AUtf8MarkedLogRoundTripsUnchanged) {
  const std::string text = "\xEF\xBB\xBF" + CrLf({"[Install]", "Printer=1", "", "[Printer_Files]", "C:\\caf\xC3\xA9.dll=1", ""});
  IniFile ini;
  ASSERT_TRUE(ReadText(ini, text));
  EXPECT_EQ(ini.GetEncoding(), TextFile::EncodingUtf8Mark);
  EXPECT_EQ(SectionNames(ini), (std::vector<std::string>{"Install", "Printer_Files"}));
  EXPECT_EQ(Written(ini), text);
  EXPECT_EQ(ini.GetReadReports()[0].skipped, 0u);
}

// Texts and files made of the characters the reader treats specially, from a
// fixed seed: whatever the document holds after SetValue or after a read is
// written so that it reads back the same, and written again byte for byte.
TEST_F(IniFileTest, WhateverTheDocumentHoldsReadsBackTheSame) {
  const char alphabet[] = {' ', '\t', '"', '[', ']', '=', ';', '#', '\r', '\n', '\0', 'a', 'B', '\xE9', '\v'};
  unsigned state = 20261224;
  auto next = [&state](unsigned bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % bound;
  };
  auto text = [&](unsigned longest) {
    std::string t;
    for (unsigned n = next(longest + 1); n > 0; --n) t += alphabet[next(sizeof(alphabet))];
    return t;
  };
  auto contents = [](const IniFile& ini) {
    std::vector<std::pair<std::string, Pairs>> all;
    for (size_t i = 0; i < ini.GetSectionCount(); ++i) {
      IniSection* section = ini.GetSection(i);
      all.emplace_back(section->GetName(), Walk(*section));
    }
    return all;
  };
  for (int round = 0; round < 120; ++round) {
    const uint32_t encodings[] = {TextFile::EncodingAnsi, TextFile::EncodingUtf16, TextFile::EncodingUtf8Mark};
    const uint32_t encoding = encodings[round % 3];
    IniFile made;
    made.SetEncoding(encoding);
    for (int i = 0; i < 8; ++i) made.SetValue("S" + std::to_string(next(3)), text(4), text(5));
    IniFile fromFile;
    ReadText(fromFile, text(60), "random.ini");
    for (IniFile* ini : {&made, &fromFile}) {
      diagnostics_->Clear();
      const std::string first = Written(*ini);
      IniFile back;
      ASSERT_TRUE(back.Read(path_));
      EXPECT_EQ(back.GetReadReports()[0].skipped, 0u) << round;
      EXPECT_EQ(contents(back), contents(*ini)) << round;
      EXPECT_EQ(Written(back), first) << round;
      IniFile again;
      ASSERT_TRUE(again.Read(path_));
      EXPECT_EQ(contents(again), contents(back)) << round;
    }
  }
}

// A key given twice in a section keeps its first spelling and place and
// takes the last value, in a section small enough to be searched key by key
// and in one large enough to be hashed; the file read back has one line for it.
TEST_F(IniFileTest, AKeyGivenTwiceKeepsItsFirstSpellingAndPlaceAndTakesTheLastValue) {
  for (int keys : {3, 20}) {
    std::vector<std::string> lines{"[S]"};
    for (int i = 0; i < keys; ++i) lines.push_back("k" + std::to_string(i) + "=" + std::to_string(i));
    lines.push_back("K1=again");
    lines.push_back("k1=last");
    lines.push_back("");
    IniFile ini;
    ReadText(ini, CrLf(lines));
    std::vector<std::pair<std::string, std::string>> expected;
    for (int i = 0; i < keys; ++i) expected.emplace_back("k" + std::to_string(i), i == 1 ? "last" : std::to_string(i));
    ASSERT_NE(ini.FindSection("S"), nullptr);
    EXPECT_EQ(Walk(*ini.FindSection("S")), expected) << keys;
    EXPECT_EQ(ini.FindSection("S")->GetKeyCount(), static_cast<size_t>(keys));
    std::vector<std::string> written{"[S]"};
    for (const auto& pair : expected) written.push_back(pair.first + "=" + pair.second);
    written.push_back("");
    EXPECT_EQ(Written(ini), CrLf(written)) << keys;
  }
}

// A section read exactly as writing gives it is written back by copying its
// lines; any change to it, and any line that writing would not give back,
// must lead to the same bytes as a document made key by key.
TEST_F(IniFileTest, SectionsReadAsWrittenAreWrittenBackAsAnyDocumentOfTheirKeys) {
  // Sections mostly as written, with some lines that writing would not give back.
  const char* const headers[] = {"[A]", "[b]", "[A]", "[ C ]", "[w=]", "[D]"};
  const char* const keys[] = {"k=1", "K=2", "x=y z", "e=", "k=1", "m=3", "q=\"v\"", "n", " s=1", "t =1"};
  const char* const noise[] = {"", ";c", " ", "k=1"};
  const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\r\n", "\n", "\r\r\n"};
  unsigned state = 20261225;
  auto next = [&state](unsigned bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % bound;
  };
  auto pick = [&next](const char* const* from, size_t count) { return std::string(from[next(static_cast<unsigned>(count))]); };
  auto rebuilt = [](const IniFile& ini, IniFile& out) {
    out.SetEncoding(ini.GetEncoding());
    for (size_t i = 0; i < ini.GetSectionCount(); ++i) {
      IniSection* section = ini.GetSection(i);
      out.GetOrAddSection(section->GetName());
      for (const auto& pair : Walk(*section)) out.SetValue(section->GetName(), pair.first, pair.second);
    }
  };
  for (int round = 0; round < 600; ++round) {
    std::string text;
    auto line = [&](const std::string& body) {
      text += body;
      text += next(3) == 0 ? pick(ends, 8) : "\r\n";
      if (next(8) == 0) text += pick(noise, 4) + pick(ends, 8);
    };
    for (unsigned sections = 1 + next(4); sections > 0; --sections) {
      line(pick(headers, 6));
      for (unsigned n = next(4); n > 0; --n) line(next(3) == 0 ? pick(keys, 10) : pick(keys, 6));
      if (next(6) != 0) line("");
    }
    IniFile read;
    ReadText(read, text);
    // One change of one kind, or none.
    IniSection* some = read.GetSectionCount() > 0 ? read.GetSection(next(read.GetSectionCount())) : nullptr;
    switch (some != nullptr ? next(8) : 7) {
      case 0: read.SetValue(some->GetName(), "k", "changed"); break;
      case 1: read.SetValue(some->GetName(), "new", "1"); break;
      case 2: some->RemoveValue("k"); break;
      case 3: read.RenameSection(some, "Renamed"); break;
      case 4: {
        IniSection other("other");
        other.SetValue("k", "9");
        other.SetValue("m", "8");
        some->Merge(other);
        break;
      }
      case 5: read.SetValue(some->GetName(), "k", "1"); break;
      default: break;
    }
    IniFile made;
    rebuilt(read, made);
    const std::string expected = Written(made);
    EXPECT_EQ(Written(read), expected) << round << ": " << testing::PrintToString(text);
  }
  // The same section again, changing a key it already has: the first lines
  // no longer say what the section holds.
  for (const std::string& again : {CrLf({"[A]", "k=1", "", "[A]", "K=2", ""}),
                                   CrLf({"[A]", "k=1", "", "[B]", "", "[A]", "k=2", ""}),
                                   CrLf({"[A]", "k=1", "", "K=2", ""})}) {
    IniFile twice;
    ReadText(twice, again);
    EXPECT_EQ(Written(twice), again.find("[B]") != std::string::npos ? CrLf({"[A]", "k=2", "", "[B]", ""})
                                                                        : CrLf({"[A]", "k=2", ""}))
        << again;
  }
  // A log as the library writes it is copied through whole, and it is the
  // same text.
  const std::string log = CrLf({"[Install]", "Printer=1", "", "[Printer_Files]", "C:\\a.dll=1", "C:\\b.dll=1", ""});
  IniFile ini;
  ReadText(ini, log);
  EXPECT_EQ(Written(ini), log);
  ini.SetValue("Printer_Files", "C:\\c.dll", "1");
  EXPECT_EQ(Written(ini), CrLf({"[Install]", "Printer=1", "", "[Printer_Files]", "C:\\a.dll=1", "C:\\b.dll=1",
                                "C:\\c.dll=1", ""}));
}

TEST_F(IniFileTest, NamesFoldOnlyAsciiLettersAndKeepTheirFirstSpelling) {
  IniFile ini;
  ASSERT_TRUE(ReadText(ini, CrLf({"[Setup]", "Path=a", "Other=1", "[\xC4]", "k=1", "[SETUP]", "PATH=b", "[\xE4]"})));
  // A later file merges into the same sections; the later value wins.
  ASSERT_TRUE(ReadText(ini, CrLf({"[setup]", "other=2", "New=3"}), "second.ini"));

  EXPECT_EQ(SectionNames(ini), (std::vector<std::string>{"Setup", "\xC4", "\xE4"}));
  IniSection* setup = ini.FindSection("sEtUp");
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup, ini.GetSection(0));
  EXPECT_EQ(Walk(*setup), (Pairs{{"Path", "b"}, {"Other", "2"}, {"New", "3"}}));
  EXPECT_TRUE(setup->HasKey("pATH"));
  EXPECT_FALSE(setup->HasKey("Path "));
  EXPECT_EQ(ini.FindSection("\xE4"), ini.GetSection(2));
  EXPECT_EQ(ini.FindSection("Setup "), nullptr);

  EXPECT_EQ(Written(ini), CrLf({"[Setup]", "Path=b", "Other=2", "New=3", "", "[\xC4]", "k=1", "", "[\xE4]", ""}));
}

TEST_F(IniFileTest, WritesTheDocumentByteForByteAndReplacesTheFile) {
  ASSERT_TRUE(WriteBytes(path_, std::string(5000, 'o')));
  IniFile ini;
  ini.SetValue("A", "x", "1");
  ini.GetOrAddSection("B");
  EXPECT_EQ(Written(ini), CrLf({"[A]", "x=1", "", "[B]", ""}));
  EXPECT_FALSE(FileExists(path_ + ".tmp"));

  // A value the reader would trim or unquote gets one more pair of quotes.
  IniFile raw;
  raw.SetValue("S", "k", " \"v\" ");
  EXPECT_EQ(Written(raw), CrLf({"[S]", "k=\" \"v\" \"", ""}));

  IniFile empty;
  EXPECT_EQ(Written(empty), "");
  EXPECT_EQ(Messages(), (std::vector<std::string>{}));
}

TEST_F(IniFileTest, Utf16DocumentsAreWrittenBackInUtf16ByteForByte) {
  const std::string wide = kMark + Utf16(CrLf({"[Drivers]", "Model 9=1", "Path=C:\\a b", "", "[Empty]", ""}));
  IniFile ini;
  EXPECT_EQ(ini.GetEncoding(), TextFile::EncodingAnsi);
  ASSERT_TRUE(ReadText(ini, wide, "wide.ini"));
  EXPECT_EQ(ini.GetEncoding(), TextFile::EncodingUtf16);
  EXPECT_EQ(Written(ini), wide);

  // The encoding is that of the last file read.
  ASSERT_TRUE(ReadText(ini, CrLf({"[Drivers]", "x=2"}), "narrow.ini"));
  EXPECT_EQ(ini.GetEncoding(), TextFile::EncodingAnsi);
  EXPECT_FALSE(ini.Read(Scratch("missing.ini")));
  EXPECT_EQ(ini.GetEncoding(), TextFile::EncodingAnsi);
  EXPECT_EQ(Written(ini), CrLf({"[Drivers]", "Model 9=1", "Path=C:\\a b", "x=2", "", "[Empty]", ""}));
}

TEST_F(IniFileTest, MergeAppendsMissingKeysInDescendingUnsignedCollation) {
  IniSection source("Source");
  source.SetValue("b", "2");
  source.SetValue("C", "3");
  source.SetValue("a", "1");
  IniSection empty("Target");
  empty.Merge(source);
  EXPECT_EQ(Walk(empty), (Pairs{{"C", "3"}, {"b", "2"}, {"a", "1"}}));
  EXPECT_EQ(Walk(source), (Pairs{{"b", "2"}, {"C", "3"}, {"a", "1"}}));

  // Bytes from 0x80 count as large; a prefix sorts after the longer key.
  IniSection mixed("Mixed");
  for (const char* key : {"a", "abc", "\xE4", "ab", "Z", "~"}) mixed.SetValue(key, "s");
  IniSection target("Target");
  target.SetValue("AB", "kept");
  target.Merge(mixed);
  EXPECT_EQ(Walk(target), (Pairs{{"AB", "kept"}, {"\xE4", "s"}, {"~", "s"}, {"Z", "s"}, {"abc", "s"}, {"a", "s"}}));
}

TEST_F(IniFileTest, WalkKeepsItsPositionThroughChanges) {
  IniSection section("S");
  for (const char* key : {"k1", "k2", "k3", "k4"}) section.SetValue(key, key);

  // Removing the entry at the position skips the one that moves up into it.
  Pairs seen;
  CStdString key;
  CStdString value;
  ASSERT_TRUE(section.First());
  while (section.GetCurrentValue(key, value)) {
    seen.emplace_back(key, value);
    if (key == "k2") section.RemoveValue("K2");
    section.Next();
  }
  EXPECT_EQ(seen, (Pairs{{"k1", "k1"}, {"k2", "k2"}, {"k4", "k4"}}));

  // SetValue keeps the position too; a key added again goes to the end.
  ASSERT_TRUE(section.First());
  section.Next();
  section.SetValue("K1", "new");
  section.SetValue("k2", "back");
  ASSERT_TRUE(section.GetCurrentValue(key, value));
  EXPECT_EQ(key, "k3");
  EXPECT_EQ(Walk(section), (Pairs{{"k1", "new"}, {"k3", "k3"}, {"k4", "k4"}, {"k2", "back"}}));
  EXPECT_EQ(section.Keys(), (std::vector<CStdString>{"k1", "k3", "k4", "k2"}));
  EXPECT_EQ(section.GetKeyCount(), 4u);

  section.RemoveValue("missing");
  value = "untouched";
  EXPECT_FALSE(section.GetValue("K2 ", value));
  EXPECT_EQ(value, "untouched");

  for (const char* k : {"k1", "k2", "k3", "k4"}) section.RemoveValue(k);
  EXPECT_FALSE(section.First());
  EXPECT_FALSE(section.GetCurrentValue(key, value));
  EXPECT_EQ(section.GetKeyCount(), 0u);
}

TEST_F(IniFileTest, SectionsAreFoundRemovedAndRenamedByFoldedName) {
  IniFile ini;
  IniSection* first = ini.GetOrAddSection("Tools");
  ini.AddSection(new IniSection("TOOLS"));  // a second section of that name
  IniSection* second = ini.GetSection(1);
  IniSection* other = ini.GetOrAddSection("Other");
  EXPECT_EQ(ini.GetOrAddSection("tools"), first);
  EXPECT_EQ(ini.GetSectionCount(), 3u);

  ini.RemoveSection("tOOLS");
  EXPECT_EQ(ini.FindSection("Tools"), second);
  EXPECT_EQ(SectionNames(ini), (std::vector<std::string>{"TOOLS", "Other"}));
  ini.RemoveSection("nothing");
  EXPECT_EQ(ini.GetSectionCount(), 2u);

  // Renamed onto an existing name, the earlier section in the document wins.
  ini.RenameSection(other, "Install");
  EXPECT_EQ(ini.FindSection("Other"), nullptr);
  EXPECT_EQ(ini.FindSection("INSTALL"), other);
  ini.RenameSection(other, "tools");
  EXPECT_EQ(ini.FindSection("Tools"), second);
  EXPECT_EQ(ini.FindSection("Install"), nullptr);
  ini.RemoveSection("Tools");
  EXPECT_EQ(ini.FindSection("Tools"), other);
  EXPECT_EQ(other->GetName(), "tools");
  ini.RenameSection(other, "Tools");  // same name in another case
  EXPECT_EQ(ini.FindSection("tools"), other);
  EXPECT_EQ(SectionNames(ini), (std::vector<std::string>{"Tools"}));

  IniSection stranger("Tools");
  ini.RenameSection(&stranger, "Else");  // not of this document: nothing
  EXPECT_EQ(ini.FindSection("Else"), nullptr);
  EXPECT_EQ(Messages(), (std::vector<std::string>{}));
}

TEST_F(IniFileTest, ASectionRenamedOntoALaterOneOfThatNameIsFoundFirst) {
  IniFile ini;
  IniSection* early = ini.GetOrAddSection("Early");
  ini.GetOrAddSection("Between");
  IniSection* late = ini.GetOrAddSection("Printer,Brand");
  ini.RenameSection(early, "PRINTER,brand");
  EXPECT_EQ(ini.FindSection("printer,BRAND"), early);
  ini.RemoveSection("Printer,Brand");
  EXPECT_EQ(ini.FindSection("printer,BRAND"), late);
  EXPECT_EQ(SectionNames(ini), (std::vector<std::string>{"Between", "Printer,Brand"}));
}

TEST_F(IniFileTest, EveryNameFindsTheFirstSectionOfItsNameThroughManyChanges) {
  // Sections added, added again under a name held, removed and renamed in a
  // long mixed run. Nearly all of the 250 names are held most of the time, so
  // the index is nearly half full: its entries lie in runs, some across its
  // end, which removals must close up. After each change the names touched,
  // and every name now and then, are looked up in another spelling and must
  // give what a walk of the document in order gives.
  IniFile ini;
  std::vector<std::string> names;
  for (int i = 0; i < 250; ++i) names.push_back("Part" + std::to_string(i) + (i % 3 == 0 ? "_Files" : ""));
  auto spelled = [](std::string name, unsigned seed) {
    for (char& c : name)
      if (std::isalpha(static_cast<unsigned char>(c)) && (seed = seed * 1103515245u + 12345u) & 0x10000)
        c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
    return name;
  };
  auto walked = [&ini](const std::string& name) -> IniSection* {
    for (size_t i = 0; i < ini.GetSectionCount(); ++i)
      if (ini.GetSection(i)->GetName().EqualsNoCase(name)) return ini.GetSection(i);
    return nullptr;
  };
  auto check = [&](const std::string& name, unsigned seed) {
    const std::string asked = spelled(name, seed);
    EXPECT_EQ(ini.FindSection(asked), walked(name)) << "after " << seed << " changes, looking up " << asked;
    return ini.FindSection(asked) == walked(name);
  };
  unsigned random = 7;
  auto next = [&random](unsigned range) {
    random = random * 1103515245u + 12345u;
    return (random >> 8) % range;
  };
  for (unsigned step = 1; step <= 4000; ++step) {
    const std::string& name = names[next(static_cast<unsigned>(names.size()))];
    const std::string& other = names[next(static_cast<unsigned>(names.size()))];
    switch (next(8)) {
      case 0:
      case 1:
      case 2:
        ini.GetOrAddSection(spelled(name, step));
        break;
      case 3:
        // A second of that name, while the document stays small.
        if (ini.GetSectionCount() < 2 * names.size()) ini.AddSection(new IniSection(spelled(name, step + 1)));
        break;
      case 4:
      case 5:
        ini.RemoveSection(spelled(name, step + 2));
        break;
      default:
        if (IniSection* section = ini.FindSection(name)) ini.RenameSection(section, spelled(other, step + 3));
        break;
    }
    bool found = check(name, step) && check(other, step);
    if (step % 250 == 0)
      for (const std::string& each : names) found = found && check(each, step);
    if (!found) break;  // one failure tells it
  }
}

TEST_F(IniFileTest, ASectionsTextSizeFollowsItsKeysThroughChanges) {
  // The writer makes room for the text from these sizes: a size that drifts
  // from the text would cost a copy of the whole text, or room never used.
  IniFile ini;
  ini.ReadFromBytes("sized.ini", CrLf({"[S]", "read=1", "other=22", ""}));
  IniSection* section = ini.FindSection("S");
  ASSERT_NE(section, nullptr);
  auto written = [section] {
    std::string out;
    EXPECT_TRUE(section->AppendTo(out));
    return out.size();
  };
  EXPECT_EQ(section->TextSize(), written());
  section->SetValue("added", "333");
  section->SetValue("READ", "a longer value");  // a new value for a key held
  section->RemoveValue("other");
  EXPECT_EQ(section->TextSize(), written());
  IniSection merged("Merged");
  merged.Merge(*section);
  EXPECT_EQ(merged.TextSize(), [&merged] {
    std::string out;
    merged.AppendTo(out);
    return out.size();
  }());
}

TEST_F(IniFileTest, RefusedChangesAreReported) {
  IniFile ini;
  ini.AddSection(nullptr);
  ini.SetValue("", "", "v");  // the section is checked first
  ini.SetValue("S", "", "v");
  ini.SetValue("S", "k", "");  // an empty value is fine
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "IniFile::AddSection: attempted to add a NULL section!",
                            "IniFile::SetValue: section name cannot be empty",
                            "IniFile::SetValue: value name cannot be empty",
                        }));
  EXPECT_EQ(SectionNames(ini), (std::vector<std::string>{"S"}));
  EXPECT_EQ(Walk(*ini.GetSection(0)), (Pairs{{"k", ""}}));
}

TEST_F(IniFileTest, WriteThatCannotStartLeavesTheFileAlone) {
  const std::string old = CrLf({"[Old]", "k=1", ""});
  ASSERT_TRUE(WriteBytes(path_, old));
  IniFile ini;
  ini.SetValue("New", "k", "2");

  EXPECT_FALSE(ini.Write(""));
  // A folder where the temporary file should go.
  ASSERT_TRUE(CreateDirectoryA((path_ + ".tmp").c_str(), nullptr));
  EXPECT_FALSE(ini.Write(path_));
  const std::string elsewhere = Scratch("no-such-folder\\x.ini");
  EXPECT_FALSE(ini.Write(elsewhere));

  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "IniFile::Write: empty file name!",
                            "TextFile::Open: open of " + path_ + ".tmp failed.",
                            "IniFile::Write: Failed to open " + path_ + ".tmp for writing.",
                            "TextFile::Open: open of " + elsewhere + ".tmp failed.",
                            "IniFile::Write: Failed to open " + elsewhere + ".tmp for writing.",
                        }));
  EXPECT_EQ(ReadBytes(path_), old);
  EXPECT_TRUE(GetFileAttributesA((path_ + ".tmp").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(IniFileTest, AFileThatAnotherProgramReadsIsWrittenInPlaceAndSaysSo) {
  ASSERT_TRUE(WriteBytes(path_, CrLf({"[Old]", "key=a longer old value", ""})));
  IniFile ini;
  ini.SetValue("A", "x", "1");
  {
    testing_support::HeldFile reader(path_, testing_support::HeldFile::kCrtReader);
    ASSERT_TRUE(reader.held());
    EXPECT_TRUE(ini.Write(path_));
  }
  EXPECT_TRUE(ini.LastWriteResult().Ok());
  EXPECT_EQ(ReadBytes(path_), CrLf({"[A]", "x=1", ""}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"IniFile::Write: " + path_ +
                                                  " is held open by another program; written in place."}));
  EXPECT_FALSE(FileExists(path_ + ".tmp"));
  EXPECT_FALSE(FileExists(path_ + ".new"));
}

TEST_F(IniFileTest, StaleTemporaryFileIsReplaced) {
  ASSERT_TRUE(WriteBytes(path_ + ".tmp", std::string(10000, 'j')));
  IniFile ini;
  ini.SetValue("A", "x", "1");
  EXPECT_EQ(Written(ini), CrLf({"[A]", "x=1", ""}));
  EXPECT_FALSE(FileExists(path_ + ".tmp"));
}

#ifndef _WIN32
TEST_F(IniFileTest, FullDiskLeavesThePreviousFileIntact) {
  const std::string old = CrLf({"[Old]", "k=1", ""});
  ASSERT_TRUE(WriteBytes(path_, old));
  IniFile ini;
  for (int i = 0; i < 2000; ++i) ini.SetValue("Section" + std::to_string(i % 7), "key" + std::to_string(i), "v");

  StreamCapture stream;
  standin::SetDiskFull(true);
  bool written = ini.Write(path_);
  standin::SetDiskFull(false);
  EXPECT_FALSE(written);
  EXPECT_EQ(stream.Lines(), (std::vector<std::string>{"IniFile::Write: Failed to write " + path_ + ".tmp."}));
  EXPECT_EQ(ReadBytes(path_), old);
  EXPECT_FALSE(FileExists(path_ + ".tmp"));
}

TEST_F(IniFileTest, AFailedFlushIsToldApartFromAFailedWrite) {
  const std::string old = CrLf({"[Old]", "k=1", ""});
  ASSERT_TRUE(WriteBytes(path_, old));
  IniFile ini;
  ini.SetValue("New", "k", "2");
  standin::SetFlushFails(true);
  bool written = ini.Write(path_);
  standin::SetFlushFails(false);
  EXPECT_FALSE(written);
  EXPECT_EQ(ini.LastWriteResult().step, FileResult::StepFlush);
  EXPECT_EQ(ini.LastWriteResult().error, static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"IniFile::Write: Failed to flush " + path_ + ".tmp."}));
  EXPECT_EQ(ReadBytes(path_), old);
  EXPECT_FALSE(FileExists(path_ + ".tmp"));
}

TEST_F(IniFileTest, FileInUseIsNotReplacedAndTheTemporaryFileGoes) {
  const std::string old = kMark + Utf16(CrLf({"[Old]", ""}));
  ASSERT_TRUE(WriteBytes(path_, old));
  IniFile ini;
  ini.SetValue("New", "k", "2");
  standin::SetInUse(path_, true);
  EXPECT_FALSE(ini.Write(path_));
  standin::SetInUse(path_, false);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"IniFile::Write: Failed to replace " + path_ +
                                                  " (error code 32)."}));
  EXPECT_EQ(ReadBytes(path_), old);
  EXPECT_FALSE(FileExists(path_ + ".tmp"));
}
#else
TEST_F(IniFileTest, FileHeldOpenIsNotReplacedAndTheTemporaryFileGoes) {
  const std::string old = CrLf({"[Old]", ""});
  ASSERT_TRUE(WriteBytes(path_, old));
  HANDLE held = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  IniFile ini;
  ini.SetValue("New", "k", "2");
  bool written = ini.Write(path_);
  CloseHandle(held);
  EXPECT_FALSE(written);
  std::vector<std::string> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  const std::string prefix = "IniFile::Write: Failed to replace " + path_ + " (error code ";
  EXPECT_EQ(messages[0].substr(0, prefix.size()), prefix) << messages[0];
  EXPECT_EQ(messages[0].back(), '.');
  EXPECT_EQ(ReadBytes(path_), old);
  EXPECT_FALSE(FileExists(path_ + ".tmp"));
}
#endif

TEST_F(IniFileTest, LinesLongerThanAnyFormatCapacitySurviveARoundTrip) {
  std::string longValue(CStdString::kMaxFormatted + 7000, 'v');
  longValue.back() = 'E';
  std::string longKey(CStdString::kMaxFormatted + 10, 'k');
  std::string longName(CStdString::kMaxFormatted + 1, 's');
  for (uint32_t encoding : {TextFile::EncodingAnsi, TextFile::EncodingUtf16}) {
    IniFile ini;
    ini.SetEncoding(encoding);
    ini.SetValue("Files", "C:\\long", longValue);
    ini.SetValue(longName, longKey, "1");
    ini.SetValue("Files", "after", "2");
    ASSERT_TRUE(ini.Write(path_));

    IniFile back;
    ASSERT_TRUE(back.Read(path_));
    EXPECT_EQ(back.GetEncoding(), encoding);
    IniSection* files = back.FindSection("Files");
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(Walk(*files), (Pairs{{"C:\\long", longValue}, {"after", "2"}}));
    IniSection* named = back.FindSection(longName);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(Walk(*named), (Pairs{{longKey, "1"}}));
  }
}

TEST_F(IniFileTest, LargeDocumentsStayFast) {
  // Linear work takes well under a second here even under sanitizers or
  // Wine; a quadratic path over these sizes would take minutes.
  const int kKeys = 60000;
  const int kSections = 20000;
  auto start = std::chrono::steady_clock::now();
  IniFile ini;
  for (int i = 0; i < kKeys; ++i) ini.SetValue("Big", "C:\\Program Files\\file" + std::to_string(i), "1");
  for (int i = 0; i < kSections; ++i) ini.SetValue("Component" + std::to_string(i), "k", "1");
  IniSection* big = ini.FindSection("BIG");
  ASSERT_NE(big, nullptr);
  for (int i = 0; i < kKeys; i += 2) big->RemoveValue("c:\\program files\\FILE" + std::to_string(i));
  ASSERT_TRUE(ini.Write(path_));

  IniFile back;
  ASSERT_TRUE(back.Read(path_));
  ASSERT_EQ(back.GetSectionCount(), static_cast<size_t>(kSections + 1));
  IniSection* again = back.FindSection("Big");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetKeyCount(), static_cast<size_t>(kKeys / 2));
  IniSection merged("Merged");
  merged.Merge(*again);
  EXPECT_EQ(merged.GetKeyCount(), static_cast<size_t>(kKeys / 2));
  for (int i = 0; i < 100; ++i) back.RemoveSection("component" + std::to_string(i * 7));
  EXPECT_EQ(back.GetSectionCount(), static_cast<size_t>(kSections + 1 - 100));
  EXPECT_EQ(back.FindSection("Component7"), nullptr);
  EXPECT_NE(back.FindSection("Component8"), nullptr);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 60.0);
}


// A document that takes the text it was saved as (Adopt) goes on exactly as a
// document read from that file: the same answers, the same bytes at every
// later write, whatever it was read from and changed before.
TEST_F(IniFileTest, ADocumentOverTheTextItWasSavedAsGoesOnAsOneReadFromTheFile) {
  const char* const headers[] = {"[A]", "[b]", "[A]", "[ C ]", "[D]", "[E]"};
  const char* const keys[] = {"k=1", "K=2", "x=y z", "e=", "m=3", "q=\"v\"", "s= 1 ", "n", "t =1"};
  unsigned state = 20270102;
  auto next = [&state](unsigned bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % bound;
  };
  auto change = [&next](IniFile& ini, unsigned kind, unsigned which) {
    if (ini.GetSectionCount() == 0) return;
    IniSection* some = ini.GetSection(which % ini.GetSectionCount());
    switch (kind) {
      case 0: ini.SetValue(some->GetName(), "k", " changed "); break;  // quoted when written
      case 1: ini.SetValue(some->GetName(), "new", "1"); break;
      case 2: some->RemoveValue("k"); break;
      case 3: ini.RenameSection(some, "Renamed"); break;
      case 4: ini.SetValue("Added", "a", " quoted "); break;
      case 5: ini.RemoveSection(some->GetName()); break;
      case 6: {
        IniSection other("other");
        other.SetValue("k", "9");
        other.SetValue("z", "8");
        some->Merge(other);
        break;
      }
      default: break;
    }
  };
  int adopted = 0;
  for (int round = 0; round < 400; ++round) {
    std::string text;
    for (unsigned sections = 1 + next(4); sections > 0; --sections) {
      text += std::string(headers[next(6)]) + "\r\n";
      for (unsigned n = next(5); n > 0; --n) text += std::string(keys[next(9)]) + "\r\n";
      if (next(4) != 0) text += "\r\n";
    }
    const std::string second = next(3) == 0 ? CrLf({"[A]", "k=5", "w=6", "", "[F]", "f=1", ""}) : std::string();
    IniFile ini;
    ReadText(ini, text);
    if (!second.empty()) ReadText(ini, second, "second.ini");
    change(ini, next(8), next(8));
    std::string written;
    ASSERT_TRUE(ini.Write(path_, &written));
    const std::string saved = ReadBytes(path_);
    if (written.empty()) continue;  // nothing that reads back as this document
    ASSERT_TRUE(ini.Adopt(path_, std::move(written))) << round;
    // A section with a value in quotes is no section as read: the document
    // then holds the text but is not taken for it.
    if (ini.Adopted() != nullptr) {
      ++adopted;
      EXPECT_EQ(*ini.Adopted(), saved) << round;
    } else {
      EXPECT_NE(saved.find('"'), std::string::npos) << round;
    }
    // Then the same change in it and in a document read from the file.
    const unsigned kind = next(8);
    const unsigned which = next(8);
    IniFile fresh;
    ASSERT_TRUE(fresh.Read(path_));
    change(ini, kind, which);
    change(fresh, kind, which);
    // Still the saved text only while it renders to it.
    if (ini.Adopted() != nullptr) {
      EXPECT_EQ(Written(fresh), saved) << round;
    }
    if (kind == 7 && saved.find('"') == std::string::npos) {
      EXPECT_NE(ini.Adopted(), nullptr) << round;
    }
    ASSERT_EQ(ini.GetSectionCount(), fresh.GetSectionCount()) << round;
    for (size_t i = 0; i < ini.GetSectionCount(); ++i) {
      EXPECT_EQ(ini.GetSection(i)->GetName(), fresh.GetSection(i)->GetName()) << round;
      EXPECT_EQ(Walk(*ini.GetSection(i)), Walk(*fresh.GetSection(i))) << round;
    }
    EXPECT_EQ(Written(ini), Written(fresh)) << round << ": " << testing::PrintToString(text);
  }
  EXPECT_GT(adopted, 200);  // most rounds end in a document taken for its text
}

}  // namespace


// A section read takes the room of its keys at once, not the room of a table
// grown by doubling (a third more than its keys, or nearly twice), and lines
// that are no keys (comments, empty lines) make none; the keys read are the
// same whatever room was made.
TEST_F(IniFileTest, ASectionReadTakesRoomForItsKeysAndNoneForOtherLines) {
  const size_t kKeys = 20000;
  struct Case {
    const char* name;
    std::string line;  // "#" is the line's number
    size_t keys;       // the section's keys
  } cases[] = {
      {"keys", "C:\\Files\\file#.dll=1", kKeys},
      {"keys between comments", "C:\\Files\\file#.dll=1\r\n; about #\r\n# more #", kKeys},
      {"comments", "; a comment #", 0},
      {"empty lines", "", 0},
  };
  for (const Case& c : cases) {
    std::string text = "[S]\r\n";
    for (size_t i = 0; i < kKeys; ++i) {
      std::string line = c.line;
      const size_t at = line.find('#');
      if (at != std::string::npos) line.replace(at, 1, std::to_string(i));
      text += line + "\r\n";
    }
    text += "\r\n[T]\r\nk=v\r\n";
    TestMemory memory;
    {
      IniFile ini(&memory);
      ASSERT_TRUE(ReadText(ini, text)) << c.name;
      ASSERT_NE(ini.FindSection("S"), nullptr) << c.name;
      EXPECT_EQ(ini.FindSection("S")->GetKeyCount(), c.keys) << c.name;
      EXPECT_EQ(ini.FindSection("T")->GetKeyCount(), 1u) << c.name;
    }
    // A slot takes less than 48 bytes: room of 2^15 slots for 20,000 keys, as
    // doubling gives, takes more than 48 per key.
    EXPECT_LT(memory.largest, 48 * std::max<size_t>(c.keys, 1000)) << c.name;
  }
}

// The room of each section is measured up to the next line that may begin a
// section, so that a text of many sections is measured in one pass: section
// lines that begin with white space (which the reader trims) end the
// measure of the section before them as "[" does.
TEST_F(IniFileTest, SectionLinesThatBeginWithWhiteSpaceEndTheMeasureOfTheSectionBefore) {
  for (const char* indent : {"", " ", "\t", "\r"}) {
    std::string text;
    const int kSections = 4000;
    for (int i = 0; i < kSections; ++i) {
      text += std::string(indent) + "[Section" + std::to_string(i) + "]\r\n";
      for (int k = 0; k < 3; ++k) text += "Key" + std::to_string(k) + "=v\r\n";
      text += "\r\n";
    }
    TestMemory memory;
    {
      IniFile ini(&memory);
      ini.ReadFromBytes("in.ini", text);
      ASSERT_EQ(ini.GetSectionCount(), static_cast<size_t>(kSections)) << "indent " << int(indent[0]);
      EXPECT_EQ(ini.FindSection("Section3999")->GetKeyCount(), 3u);
    }
    EXPECT_LT(memory.total, 64 * text.size()) << "indent " << int(indent[0]);
  }
}

// A section whose table for the keys given twice cannot be had at its end (a
// full heap) resolves them all the same, through its slots: every key is
// found, the first spelling with the last value, and the read goes on.
TEST_F(IniFileTest, ASectionWhoseTableCannotBeHadStillFindsEveryKeyOnce) {
  std::string text = "[A]\r\n";
  for (int k = 0; k < 600; ++k) text += "a" + std::to_string(k) + "=1\r\n";
  text += "[B]\r\n";
  for (int k = 0; k < 1100; ++k) text += "b" + std::to_string(k) + "=2\r\n";
  text += "B7=again\r\n\r\n[C]\r\nc=3\r\n";
  TestMemory memory;
  IniFile ini(&memory);
  memory.RefuseOnceOf(4096 * sizeof(uint32_t));  // the table of 4,096 chains for B's 1,100 keys
  ini.ReadFromBytes("in.ini", text);
  ASSERT_TRUE(memory.Refused());
  IniSection* b = ini.FindSection("B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetKeyCount(), 1100u);
  CStdString value;
  size_t found = 0;
  for (int k = 0; k < 1100; ++k) found += b->GetValue("b" + std::to_string(k), value) ? 1 : 0;
  EXPECT_EQ(found, 1100u);
  ASSERT_TRUE(b->GetValue("b7", value));
  EXPECT_EQ(value, "again");
  EXPECT_EQ(b->Keys()[7], "b7");
  ASSERT_NE(ini.FindSection("C"), nullptr);
  EXPECT_EQ(ini.FindSection("A")->GetKeyCount(), 600u);
}
