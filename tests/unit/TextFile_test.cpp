// TextFile: encoding detection, line reading in both encodings, line-end
// conversion on writing, the open modes and their diagnostics.
#include "ini/TextFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestMachine.h"
#include "winapi/WinApi.h"
#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

using testing_support::DiagnosticCapture;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// Drives TextFile against real files in a scratch folder: a test writes raw bytes and reads them
// back as lines through ReadAll, or writes texts through WriteAll and compares the bytes that
// reach the file. Expected bytes are put together from kMark, Bytes and Utf16, so they do not come
// from the class under test. ReadOver is tried apart from these, with a text that serves both as
// the bytes last seen and as the place for the result. Tests that need a full disk or a failing
// read exist only off Windows, where standin can force them.
const std::string kMark("\xFF\xFE", 2);

// A text literal with its NUL bytes kept.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the closing NUL of the literal, so N - 1 keeps the text with its inner NULs, where a
  // string made from the bare pointer would stop at the first one. "x\0y" has N = 4 and gives
  // three bytes.
  return std::string(text, N - 1);
}

// Little-endian UTF-16 bytes of the units.
std::string Utf16(const std::u16string& units) {
  std::string bytes;
  for (char16_t unit : units) {
    // Low byte first: U+20AC becomes AC 20.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The code-page tests need the ANSI code page of a Western installation.
bool AnsiIs1252() {
#ifdef _WIN32
  return GetACP() == 1252;
#else
  return true;
#endif
}

// Tests state only bytes and lines; the helpers do the opening, looping and closing. With the
// encoding left at EncodingUnknown, Open settles it from the file's first bytes.
class TextFileTest : public testing_support::MachineTest {
 protected:
  std::vector<std::string> ReadAll(const std::string& path, uint32_t encoding = TextFile::EncodingUnknown) {
    std::vector<std::string> lines;
    TextFile file;
    // ASSERT_TRUE cannot stand in a function that returns a value, so a failed open is only
    // recorded, with its path, and the test goes on.
    EXPECT_TRUE(file.Open(path, TextFile::ModeRead, encoding)) << path;
    CStdString line;
    while (file.ReadString(line)) lines.push_back(line);
    EXPECT_FALSE(file.ReadString(line));  // stays at the end
    // The read that fails also empties the line, so a caller cannot take the previous text for a
    // new one.
    EXPECT_EQ(line, "");
    return lines;
  }

  // Each text goes through a WriteString call of its own, so line ends are checked across calls as
  // well as within one. The bytes are read only after Close, when everything must have reached the
  // file.
  std::string WriteAll(const std::vector<std::string>& texts, uint32_t encoding,
                       const std::string& name = "out.txt") {
    std::string path = Scratch(name);
    TextFile file;
    EXPECT_TRUE(file.Open(path, TextFile::ModeWrite, encoding));
    for (const std::string& text : texts) file.WriteString(text);
    file.Close();
    return ReadBytes(path);
  }
};

// A mark counts only when complete: FF alone or EF BB without BF is taken as ANSI, while a file
// holding nothing but the whole mark is already enough to decide.
TEST_F(TextFileTest, DetectsTheUtf16LittleEndianAndTheUtf8Marks) {
  struct Case {
    std::string bytes;
    uint32_t expected;
  } cases[] = {
      {kMark, TextFile::EncodingUtf16},
      {kMark + "a", TextFile::EncodingUtf16},
      {"", TextFile::EncodingAnsi},
      {"\xFF", TextFile::EncodingAnsi},
      {"\xFE\xFF", TextFile::EncodingAnsi},         // big endian is not recognised
      {"\xEF\xBB\xBFx", TextFile::EncodingUtf8Mark},
      {"\xEF\xBB\xBF", TextFile::EncodingUtf8Mark},
      {"\xEF\xBB", TextFile::EncodingAnsi},
      {"\xEF\xBBx", TextFile::EncodingAnsi},
      {"[Install]\r\n", TextFile::EncodingAnsi},
  };
  int n = 0;
  for (const Case& c : cases) {
    // n is raised here, so the message below counts from one: the case stored in detect0 is
    // reported as 1.
    std::string path = Scratch("detect" + std::to_string(n++));
    ASSERT_TRUE(WriteBytes(path, c.bytes));
    EXPECT_EQ(TextFile::DetectEncoding(path), c.expected) << n;
  }
  // A missing file gives EncodingUnknown, which keeps it apart from an empty one, reported as ANSI
  // above.
  EXPECT_EQ(TextFile::DetectEncoding(Scratch("missing.txt")), TextFile::EncodingUnknown);
}

TEST_F(TextFileTest, NarrowLinesDropLineEndsAndStopAtNul) {
  std::string path = Scratch("narrow.txt");
  // Only LF ends a line, and a CR directly before it goes with it, so the CR inside "thr\ree"
  // stays. A NUL ends the text but not the line: "cut" is passed over up to the LF, and "last"
  // follows as a line although no LF closes it.
  ASSERT_TRUE(WriteBytes(path, Bytes("one\r\ntwo\nthr\ree\n\n\r\nnul\0cut\nlast")));
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"one", "two", "thr\ree", "", "", "nul", "last"}));

  // An LF at the very end opens no further empty line, so this is one line, and the empty file
  // below gives none.
  ASSERT_TRUE(WriteBytes(path, "only\n"));
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"only"}));
  ASSERT_TRUE(WriteBytes(path, ""));
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{}));
  ASSERT_TRUE(WriteBytes(path, "x"));
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"x"}));

  // A UTF-8 mark is no part of the first line; a big-endian mark is.
  ASSERT_TRUE(WriteBytes(path, "\xEF\xBB\xBFkey=1\r\n"));
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"key=1"}));
  ASSERT_TRUE(WriteBytes(path, "\xFE\xFFkey=1\r\n"));
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"\xFE\xFFkey=1"}));
}

TEST_F(TextFileTest, LinesLongerThanTheReadBlockComeWhole) {
  std::string longLine(200000, 'L');
  // A single different byte well past the first 65536 would turn up in the wrong place if a part
  // of the line were lost or repeated while it is put together.
  longLine[70000] = 'M';
  std::string path = Scratch("long.txt");
  // The line of c's has 65533 bytes, 65535 with its CR LF, and starts at offset 200008. It is
  // therefore just under 64 KB long and crosses a multiple of 65536 in the middle of its text.
  ASSERT_TRUE(WriteBytes(path, "a\r\n" + longLine + "\r\nb\r\n" + std::string(65536 - 3, 'c') + "\r\nd"));
  std::vector<std::string> lines = ReadAll(path);
  // Stops the test on a wrong count, since the indexing below would run past the end of the
  // vector.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "a");
  EXPECT_EQ(lines[1], longLine);
  EXPECT_EQ(lines[2], "b");
  EXPECT_EQ(lines[3], std::string(65536 - 3, 'c'));
  EXPECT_EQ(lines[4], "d");
}

TEST_F(TextFileTest, Utf16LinesComeOutAsAnsiWithoutTheMark) {
  // U+00E9 and U+20AC are the bytes E9 and 80 in code page 1252; under another page the expected
  // lines below would not hold.
  if (!AnsiIs1252()) GTEST_SKIP() << "needs code page 1252";
  std::string path = Scratch("wide.txt");
  ASSERT_TRUE(WriteBytes(path, kMark + Utf16(u"[Drivers]\r\nModel \u00E9=\u20AC\r\n\r\nlast")));
  TextFile file;
  ASSERT_TRUE(file.Open(path, TextFile::ModeRead, TextFile::EncodingUnknown));
  EXPECT_EQ(file.GetEncoding(), TextFile::EncodingUtf16);
  file.Close();
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"[Drivers]", "Model \xE9=\x80", "", "last"}));

  // A last unit cut short ends the file; a NUL unit ends its line's text.
  ASSERT_TRUE(WriteBytes(path, kMark + Utf16(std::u16string(u"ab\0cd\nz", 7)) + "!"));
  // The seven units are a, b, NUL, c, d, LF and z. The first line's text ends at the NUL and the
  // line itself at the LF; the "!" is half a unit and is dropped, yet the z before it is still
  // returned.
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"ab", "z"}));
}

TEST_F(TextFileTest, AUtf8MarkIsReadAsNarrowTextAndWrittenBack) {
  std::string path = Scratch("utf8.txt");
  const std::string mark = "\xEF\xBB\xBF";
  ASSERT_TRUE(WriteBytes(path, mark + "[Install]\r\nCaf\xC3\xA9=1\r\n"));
  TextFile file;
  ASSERT_TRUE(file.Open(path, TextFile::ModeRead, TextFile::EncodingUnknown));
  EXPECT_EQ(file.GetEncoding(), TextFile::EncodingUtf8Mark);
  file.Close();
  // The bytes after the mark come as they are, unconverted.
  EXPECT_EQ(ReadAll(path), (std::vector<std::string>{"[Install]", "Caf\xC3\xA9=1"}));
  // Only the LF is changed on writing; C3 A9 goes out as passed, so text read from such a file can
  // be written back without loss.
  EXPECT_EQ(WriteAll({"[Install]\n", "Caf\xC3\xA9=1\n"}, TextFile::EncodingUtf8Mark),
            mark + "[Install]\r\nCaf\xC3\xA9=1\r\n");
  // No WriteString call is made here, so the mark cannot depend on the first text written.
  EXPECT_EQ(WriteAll({}, TextFile::EncodingUtf8Mark, "empty.txt"), mark);
}

// A line is cut when text was lost at a NUL or at half a unit. A character the code page lacks,
// here U+4E2D, leaves the flag false.
TEST_F(TextFileTest, LinesNotReadWholeAreFlagged) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<bool> cut;  // one flag per line read
  } cases[] = {
      {"plain", "a\r\nb\n", {false, false}},
      {"NUL in a narrow line", Bytes("a\r\nn\0ul\r\nc"), {false, true, false}},
      {"NUL after a UTF-8 mark", Bytes("\xEF\xBB\xBF\0x\n"), {true}},
      {"NUL unit", kMark + Utf16(std::u16string(u"a\r\nb\0c\r\n", 7)), {false, true}},
      {"last unit cut short", kMark + Utf16(u"a\r\nb") + "!", {false, true}},
      {"a character the code page lacks", kMark + Utf16(u"\u4E2D=1\r\nb"), {true, false}},
  };
  for (const Case& c : cases) {
    if (!AnsiIs1252()) break;
    std::string path = Scratch("cut.txt");
    ASSERT_TRUE(WriteBytes(path, c.bytes));
    TextFile file;
    ASSERT_TRUE(file.Open(path, TextFile::ModeRead, TextFile::EncodingUnknown));
    std::vector<bool> cut;
    CStdString line;
    while (file.ReadString(line)) cut.push_back(file.LineWasCut());
    EXPECT_EQ(cut, c.cut) << c.what;
  }
}

TEST_F(TextFileTest, WritingTurnsEachLineFeedIntoCrLf) {
  // The line end is spelled out as four bytes with an explicit length, because 0D 00 0A 00 holds
  // NULs.
  EXPECT_EQ(WriteAll({"[Section]\n"}, TextFile::EncodingUtf16),
            kMark + Utf16(u"[Section]") + std::string("\x0D\x00\x0A\x00", 4));
  // A CR already before the LF is kept, giving two.
  EXPECT_EQ(WriteAll({"a\nb\r\nc", "\n\n"}, TextFile::EncodingAnsi), "a\r\nb\r\r\nc\r\n\r\n");
  // A NUL ends the text on writing as it does on reading, so the y never reaches the file.
  EXPECT_EQ(WriteAll({Bytes("x\0y")}, TextFile::EncodingAnsi), "x");
  if (AnsiIs1252()) {
    EXPECT_EQ(WriteAll({"\xE9\x80\n"}, TextFile::EncodingUtf16), kMark + Utf16(u"\u00E9\u20AC\r\n"));
  }

  TextFile file;
  ASSERT_TRUE(file.Open(Scratch("empty.txt"), TextFile::ModeWrite, TextFile::EncodingAnsi));
  // An empty text gives false although the file is open and sound, so false from WriteString does
  // not by itself mean a failed write.
  EXPECT_FALSE(file.WriteString(""));
  EXPECT_TRUE(file.WriteString("k"));
  EXPECT_TRUE(file.Commit());
  file.Close();
  file.Close();  // twice does nothing
  EXPECT_EQ(ReadBytes(Scratch("empty.txt")), "k");
}

TEST_F(TextFileTest, AppendAddsToTheEndAndStartsAMissingFileAsWrite) {
  std::string path = Scratch("append.txt");
  TextFile file;
  // With no file there, append uses the encoding passed and puts the mark first, as write mode
  // does.
  ASSERT_TRUE(file.Open(path, TextFile::ModeAppend, TextFile::EncodingUtf16));
  file.WriteString("a\n");
  file.Close();
  EXPECT_EQ(ReadBytes(path), kMark + Utf16(u"a\r\n"));

  // An existing file: its encoding is detected and no second mark is written.
  ASSERT_TRUE(file.Open(path, TextFile::ModeAppend, TextFile::EncodingUnknown));
  EXPECT_EQ(file.GetEncoding(), TextFile::EncodingUtf16);
  file.WriteString("b\n");
  file.Close();
  // A second mark would show here as FF FE between the two lines.
  EXPECT_EQ(ReadBytes(path), kMark + Utf16(u"a\r\nb\r\n"));

  std::string narrow = Scratch("narrow.txt");
  ASSERT_TRUE(WriteBytes(narrow, "x\r\n"));
  ASSERT_TRUE(file.Open(narrow, TextFile::ModeAppend, TextFile::EncodingAnsi));
  file.WriteString("y\n");
  file.Close();
  EXPECT_EQ(ReadBytes(narrow), "x\r\ny\r\n");
}

TEST_F(TextFileTest, OpenFailuresAndTheirMessages) {
  std::string existing = Scratch("existing.txt");
  std::string missing = Scratch("missing.txt");
  // Write mode makes a missing file but not a missing folder, so this path is what makes a write
  // open fail.
  std::string noFolder = Scratch("no-such-folder\\x.txt");
  ASSERT_TRUE(WriteBytes(existing, "x\n"));
  // Whether a missing file is reported depends on the encoding asked for: with EncodingUnknown the
  // open fails silently, with a definite encoding it leaves a message. An empty name fails
  // silently too.
  struct Case {
    std::string name;
    uint32_t mode;
    uint32_t encoding;
    std::vector<std::string> messages;
  } cases[] = {
      {"", TextFile::ModeWrite, TextFile::EncodingAnsi, {}},
      {missing, TextFile::ModeRead, TextFile::EncodingUnknown, {}},
      {missing, TextFile::ModeAppend, TextFile::EncodingUnknown, {}},
      {existing, 7, TextFile::EncodingUnknown,
       {"TextFile::Open: file " + existing + ": attempted to open with an unknown mode: 7"}},
      {missing, TextFile::ModeRead, TextFile::EncodingAnsi, {"TextFile::Open: open of " + missing + " failed."}},
      {noFolder, TextFile::ModeWrite, TextFile::EncodingUtf16,
       {"TextFile::Open: open of " + noFolder + " failed."}},
  };
  for (const Case& c : cases) {
    // A capture for each case keeps one case's messages out of the next. It is declared before the
    // file, so it is still there when the file is destroyed.
    DiagnosticCapture diagnostics(Scratch("diag.log"));
    TextFile file;
    EXPECT_FALSE(file.Open(c.name, c.mode, c.encoding)) << c.name;
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(diagnostics.Lines(), c.messages) << c.name << " mode " << c.mode;
  }
}

TEST_F(TextFileTest, UnsupportedEncodingOpensButNeitherReadsNorWrites) {
  std::string path = Scratch("odd.txt");
  DiagnosticCapture diagnostics(Scratch("diag.log"));
  TextFile file;
  // Open takes the encoding 5 without complaint in both modes; the message comes only with the
  // first write or read.
  ASSERT_TRUE(file.Open(path, TextFile::ModeWrite, 5));
  EXPECT_FALSE(file.WriteString("x\n"));
  file.Close();
  EXPECT_EQ(ReadBytes(path), "");
  ASSERT_TRUE(file.Open(path, TextFile::ModeRead, 5));
  // Filled beforehand, so that the check below proves the refused read empties it.
  CStdString line = "stale";
  EXPECT_FALSE(file.ReadString(line));
  EXPECT_EQ(line, "");
  EXPECT_EQ(diagnostics.Lines(), (std::vector<std::string>{"TextFile::WriteString: unsupported encoding type!",
                                                           "TextFile::ReadString: unsupported encoding type!"}));
}

TEST_F(TextFileTest, ReopeningClosesTheEarlierFile) {
  std::string first = Scratch("first.txt");
  std::string second = Scratch("second.txt");
  TextFile file;
  ASSERT_TRUE(file.Open(first, TextFile::ModeWrite, TextFile::EncodingAnsi));
  file.WriteString("one\n");
  // There is no Close before this call: Open has to finish the first file itself, and the new
  // encoding must not touch what was still to be written there.
  ASSERT_TRUE(file.Open(second, TextFile::ModeWrite, TextFile::EncodingUtf16));
  EXPECT_EQ(ReadBytes(first), "one\r\n");  // flushed and closed by the second Open
  file.WriteString("two\n");
  file.Close();
  EXPECT_EQ(ReadBytes(second), kMark + Utf16(u"two\r\n"));
}

#ifndef _WIN32
TEST_F(TextFileTest, CommitReportsAWriteTheDiskRefused) {
  // The destructor lifts the full disk even when a failed ASSERT leaves the test early, so tests
  // that run later are not affected.
  struct DiskFull {
    DiskFull() { standin::SetDiskFull(true); }
    ~DiskFull() { standin::SetDiskFull(false); }
  };
  TextFile file;
  {
    DiskFull full;
    ASSERT_TRUE(file.Open(Scratch("full.txt"), TextFile::ModeWrite, TextFile::EncodingAnsi));
    file.WriteString("[Install]\n");
    // The refusal has to show here at the latest, whatever WriteString returned for the same text.
    EXPECT_FALSE(file.Commit());
    file.Close();
  }
  // The same object is used again, so an earlier failure must not stick to it once the disk takes
  // writes.
  ASSERT_TRUE(file.Open(Scratch("fine.txt"), TextFile::ModeWrite, TextFile::EncodingUtf16));
  file.WriteString("[Install]\n");
  EXPECT_TRUE(file.Commit());
}
#endif

// A caller that holds the bytes it last saw gets "same" only for exactly
// those bytes; a file that differs anywhere, or in length, comes back whole
// in their place.
TEST_F(TextFileTest, AReadAgainstTheBytesLastSeenTellsSameOnlyForEveryByteEqual) {
  std::string large(200 * 1024, 'a');  // several of the comparing read's blocks
  // Changed letters at every 97th byte make the blocks differ from one another, so a block
  // compared or returned in the wrong place is noticed.
  for (size_t i = 0; i < large.size(); i += 97) large[i] = static_cast<char>('a' + i % 26);
  struct Case {
    const char* what;
    std::string expected;
    std::string file;
  };
  std::string lastByte = large;
  lastByte.back() = 'Z';
  std::string inSecondBlock = large;
  // Offset 65541 lies just behind the first 64 KB, so the bytes before it all match when the
  // difference turns up.
  inSecondBlock[64 * 1024 + 5] = 'Z';
  const Case cases[] = {
      {"equal", large, large},
      {"one byte at the start", large, "Z" + large.substr(1)},
      {"one byte in a later block", large, inSecondBlock},
      {"the last byte", large, lastByte},
      {"shorter by one", large, large.substr(0, large.size() - 1)},
      {"shorter by a block", large, large.substr(0, 64 * 1024)},
      {"longer by one", large, large + "x"},
      {"empty file", large, ""},
      {"nothing expected", "", "abc"},
      {"both empty", "", ""},
      {"small equal", "a\r\n", "a\r\n"},
  };
  const std::string path = Scratch("log.txt");
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteBytes(path, c.file)) << c.what;
    std::string bytes = c.expected;
    // present starts at the wrong value, and same at the wrong one for the cases that differ, so a
    // flag left unset is noticed.
    bool present = false;
    bool same = true;
    const FileResult read = TextFile::ReadOver(path, bytes, &present, &same);
    EXPECT_TRUE(read.Ok()) << c.what;
    EXPECT_TRUE(present) << c.what;
    EXPECT_EQ(same, c.file == c.expected) << c.what;
    EXPECT_EQ(bytes, c.file) << c.what;
  }
  std::string bytes = large;
  // A missing file is no error: the result is Ok and present tells. Both flags start as true to
  // show that they are cleared.
  bool present = true;
  bool same = true;
  EXPECT_TRUE(TextFile::ReadOver(Scratch("missing.txt"), bytes, &present, &same).Ok());
  EXPECT_FALSE(present);
  EXPECT_FALSE(same);
}

// Read over the bytes last seen: the text is kept as it was when the file
// still holds it (the caller goes on from what points into it), and is the
// file's otherwise.
TEST_F(TextFileTest, AReadOverTheBytesLastSeenKeepsThemOnlyWhenTheFileStillHoldsThem) {
  std::string large(150 * 1024, 'a');
  for (size_t i = 0; i < large.size(); i += 89) large[i] = static_cast<char>('a' + i % 26);
  std::string inLaterBlock = large;
  inLaterBlock[100 * 1024] = 'Z';
  struct Case {
    const char* what;
    std::string seen;
    std::string file;
  };
  const Case cases[] = {
      {"equal", large, large},
      {"one byte in a later block", large, inLaterBlock},
      {"shorter", large, large.substr(0, 70 * 1024)},
      {"longer", large, large + "tail"},
      {"empty file", large, ""},
      {"small, other", "[A]\r\n", "[B]\r\nk=1\r\n"},
  };
  const std::string path = Scratch("log.txt");
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteBytes(path, c.file)) << c.what;
    std::string text = c.seen;
    // Taken before the call, to show that an equal file leaves the buffer itself in place;
    // pointers into the text stay good only then.
    const char* const before = text.data();
    bool present = false;
    bool same = false;
    ASSERT_TRUE(TextFile::ReadOver(path, text, &present, &same).Ok()) << c.what;
    EXPECT_TRUE(present) << c.what;
    EXPECT_EQ(same, c.file == c.seen) << c.what;
    EXPECT_EQ(text, c.file) << c.what;
    if (same) {
      EXPECT_EQ(text.data(), before) << c.what;  // the very bytes, not a copy
    }
  }
}

#ifndef _WIN32
// A try that failed after it began to read over the text took the bytes it
// compared with: a later try must read the file plainly and never call it the
// same, even when the file is empty now.
TEST_F(TextFileTest, AReadOverThatFailedOnceNeverTakesTheFileForTheBytesLastSeen) {
  const std::string path = Scratch("log.txt");
  ASSERT_TRUE(WriteBytes(path, ""));
  // Call number 0 makes nothing fail but has the calls listed, so the number of the first ReadFile
  // is looked up and need not be changed when other calls come before it.
  standin::FailFileCall(0, 0);  // counts the calls of one read
  {
    std::string text = "[A]\r\nk=1\r\n";
    bool present = false;
    bool same = false;
    ASSERT_TRUE(TextFile::ReadOver(path, text, &present, &same).Ok());
  }
  const std::vector<std::string> calls = standin::FaultCalls();
  // Counted from one, as FailFileCall takes it, with 0 for none found: a ReadFile at index 2 gives
  // 3.
  unsigned firstRead = 0;
  for (size_t i = 0; i < calls.size() && firstRead == 0; ++i)
    if (calls[i].compare(0, 9, "ReadFile ") == 0) firstRead = static_cast<unsigned>(i + 1);
  ASSERT_NE(firstRead, 0u);
  // Only this one call fails. That ReadOver still returns Ok below shows that it tried again.
  standin::FailFileCall(firstRead, ERROR_READ_FAULT);
  std::string text = "[A]\r\nk=1\r\n";
  bool present = false;
  bool same = true;
  const FileResult read = TextFile::ReadOver(path, text, &present, &same);
  // Disarmed at once, so that no later file call is made to fail.
  standin::DisarmFaults();
  EXPECT_TRUE(read.Ok());
  EXPECT_TRUE(present);
  EXPECT_FALSE(same);
  EXPECT_EQ(text, "");
}
#endif

}  // namespace
