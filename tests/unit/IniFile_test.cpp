// IniFile and IniSection: parsing and its messages, name folding, key order and
// merge order, the walk, the exact bytes written, and a write that fails
// without harming the file it was to replace.
#include "ini/IniFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ini/IniSection.h"
#include "ini/TextFile.h"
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

TEST_F(IniFileTest, QuotedBlanksSurviveOneReadButAreWrittenWithoutQuotes) {
  IniFile ini;
  ASSERT_TRUE(ReadText(ini, CrLf({"[S]", "Path = \"  x  \""})));
  CStdString value;
  ASSERT_TRUE(ini.FindSection("S")->GetValue("path", value));
  EXPECT_EQ(value, "  x  ");
  EXPECT_EQ(Written(ini), CrLf({"[S]", "Path=  x  ", ""}));

  IniFile again;
  ASSERT_TRUE(again.Read(path_));
  ASSERT_TRUE(again.FindSection("S")->GetValue("Path", value));
  EXPECT_EQ(value, "x");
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

  // Values and names are written as stored: nothing trimmed or quoted.
  IniFile raw;
  raw.SetValue(" S ", " k ", " \"v\" ");
  EXPECT_EQ(Written(raw), CrLf({"[ S ]", " k = \"v\" ", ""}));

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

}  // namespace
