// FileOp: removing files and directories at once, and scheduling what is in
// use for the next start: through the delayed move, and where there is none
// (simulated on the stand-in) through the pending rename entries and the
// reboot batch file with its run-once entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/HeldFile.h"
#include "support/TestMachine.h"
#include "system/FileOp.h"
#include "system/PathObject.h"
#include "winapi/WinApi.h"

#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

using testing_support::ChildProcess;
using testing_support::CrLf;
using testing_support::DiagnosticCapture;
using testing_support::FileExists;
using testing_support::MachineTest;
using testing_support::ReadBytes;
using testing_support::TempDirectory;
using testing_support::WindowsDirectory;
using testing_support::WriteBytes;

namespace {

// These texts are compared whole with what FileOp stores or logs: the run-once value is looked up
// under this name, and the two reboot lines are matched character for character. A change of
// wording in FileOp has to be repeated here.
const char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char kRunOnceValue[] = "CorTmpDelBat";
const char kLockedLine[] = "! Reboot Required: To replace locked file. Inside FileOp::replaceOnReboot; MoveFileEx call.";
const char kWininitLine[] =
    "! Reboot Required: To replace file on reboot. Inside FileOp::replaceOnReboot; wininit.ini change.";

// The path must be spelled as FileOp logs it: a file as it is, a directory with its trailing
// backslash, which the callers here add themselves.
std::string AttemptLine(const std::string& path) { return "Attempting to move " + path + " to NULL on reboot."; }

// Gives a path with a file name in it, while DirectoryPath fills in the directory alone. Remove
// chooses between deleting a file and removing a directory by the parts it finds, so the two
// helpers are not interchangeable.
PathObject FilePath(const std::string& fullPath) {
  PathObject path;
  path.SetFromFullPath(fullPath);
  return path;
}

PathObject DirectoryPath(const std::string& directory) {
  PathObject path;
  path.SetDirectory(directory);
  return path;
}

// False means that the key or the value is missing, that the value is no REG_SZ, or that it does
// not fit the buffer; the output string is then left as it was. The tests read false as "no entry
// was made".
bool ReadRunOnce(std::string* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char buffer[2048] = {};
  // One byte less than the zeroed buffer, so text stored without its NUL still ends in one.
  DWORD size = sizeof(buffer) - 1;
  DWORD type = 0;
  LONG rc = RegQueryValueExA(key, kRunOnceValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
  *value = buffer;
  return true;
}

// The result of the deletion is ignored, because this runs before and after each test and mostly
// finds no value to delete.
void DeleteRunOnce() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunOnceKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, kRunOnceValue);
  RegCloseKey(key);
}

using testing_support::DelayedDeletions;

// A file's bytes in UTF-16 little endian with its mark, from ASCII text.
std::string Utf16(const std::string& ascii) {
  // The mark holds no zero byte, so the plain literal arrives whole. The zero high bytes have to
  // be added as a char: a literal "\0" would add nothing. "d" becomes 64 00.
  std::string bytes = "\xFF\xFE";
  for (char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// Compares exactly, letter case and trailing backslash included. A check that something is absent
// proves nothing unless it asks for the form FileOp would have scheduled.
bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Holds a file the way another program does that has it open for itself.
class InUse : public testing_support::HeldFile {
 public:
  // A constructor cannot use the ASSERT macros, which return from the function, so a hold that
  // fails is reported and the test runs on. The tests keep the object in a block of its own so
  // that the hold ends before they look at the file again.
  explicit InUse(const std::string& path) : HeldFile(path, kInUse) { EXPECT_TRUE(held()) << path; }
};

// Besides the scratch folder these tests touch two things outside it, the batch file in the
// temporary folder and the run-once value. Both have fixed names, so what one test leaves would be
// read by the next; they are cleared on both sides of each test.
class FileOpTest : public MachineTest {
 protected:
  // The base comes first because the scratch folder belongs to it. The capture starts last, so
  // that Lines() holds what the test body causes and nothing from the preparation.
  void SetUp() override {
    MachineTest::SetUp();
    batchPath_ = TempDirectory() + "\\unsttmp0.bat";
    RemoveRebootState();
    // The run-once key exists on every Windows; values are written only into it.
    ASSERT_TRUE(Seed().Holds(HKEY_LOCAL_MACHINE, kRunOnceKey));
    diagnostics_.reset(new DiagnosticCapture(Scratch("diagnostics.log")));
  }

  void TearDown() override {
    diagnostics_.reset();
#ifndef _WIN32
    standin::SetDelayedMoveAvailable(true);
    standin::SetDiskFull(false);
#endif
    RemoveRebootState();
    MachineTest::TearDown();
  }

  // The attributes are reset first because DeleteFileA refuses a read-only file. A missing file is
  // no error. A folder of that name is not removed by this, so tests that put one there take it
  // away themselves.
  void RemoveRebootState() {
    SetFileAttributesA(batchPath_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(batchPath_.c_str());
    DeleteRunOnce();
  }

  // The file inside is what makes the immediate removal fail, so Remove has to schedule the
  // directory although no one holds it.
  std::string MakeDirectoryWithFile(const std::string& name) {
    std::string directory = Scratch(name);
    EXPECT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    EXPECT_TRUE(WriteBytes(directory + "\\inside.txt", "x"));
    return directory;
  }

  // Puts the directory in as given. The caller passes it without a trailing backslash and with
  // percent signs doubled already, as the script is expected to show them.
  std::string RmdirLine(const std::string& directory) const { return "rmdir \"" + directory + "\""; }
  std::string DelLine() const { return "del \"" + batchPath_ + "\""; }
  std::string RunOnceText() const {
    return WindowsDirectory() + "\\command.com /C \"" + batchPath_ + "\"";
  }
  std::vector<std::string> Lines() const { return diagnostics_->Lines(); }

  std::string batchPath_;
  std::unique_ptr<DiagnosticCapture> diagnostics_;
};

}  // namespace

TEST_F(FileOpTest, RemoveOfAPathWithNothingInItFails) {
  EXPECT_FALSE(FileOp::Remove(PathObject()));
  EXPECT_EQ(Lines(), std::vector<std::string>{"FileOp::Remove: nothin' from nothin' leaves nothin'!"});
}

// Called directly, the parts that are not there are not made up: a file
// removal without a file name does not remove the directory, and a directory
// removal without a directory does not schedule the drive's root.
TEST_F(FileOpTest, DirectCallsWithTheirPartMissingDoNothing) {
  const std::string directory = MakeDirectoryWithFile("kept");
  // The lists of scheduled moves may hold entries from before, so the tests compare counts or look
  // for their own path and do not expect an empty list.
  const size_t moves = DelayedDeletions().size();
  EXPECT_FALSE(FileOp::deleteFile(DirectoryPath(directory)));
  PathObject fileOnly;
  fileOnly.SetFileName("x.txt");
  // The two answers differ for a missing part: deleteFile says false, deleteDir says true. The
  // file still inside the folder and the unchanged count show that neither of them did anything.
  EXPECT_TRUE(FileOp::deleteDir(fileOnly));
  EXPECT_TRUE(FileExists(directory + "\\inside.txt"));
  EXPECT_EQ(DelayedDeletions().size(), moves);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(FileOpTest, ReadOnlyFileIsDeletedAtOnce) {
  const std::string file = Scratch("read-only.txt");
  ASSERT_TRUE(WriteBytes(file, "x"));
  // Windows refuses to delete a file with this attribute, so it has to be cleared first; taking
  // the refusal for "in use" would schedule the file for the next start.
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(FileOp::Remove(FilePath(file)));
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(Lines().empty());
  EXPECT_FALSE(Contains(DelayedDeletions(), file));
}

TEST_F(FileOpTest, MissingFilesAreNotScheduled) {
  const size_t renames = FileOp::PendingRenames().size();
  // Two kinds of missing, which Windows reports with different error codes: no such file in an
  // existing folder, and no such folder. Neither may be mistaken for a file in use.
  for (const std::string& file : {Scratch("missing.txt"), Scratch("no-folder\\missing.txt")}) {
    EXPECT_FALSE(FileOp::Remove(FilePath(file))) << file;
    EXPECT_FALSE(Contains(DelayedDeletions(), file)) << file;
  }
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(FileOp::PendingRenames().size(), renames);
}

TEST_F(FileOpTest, EmptyAndMissingDirectoriesNeedNoScheduling) {
  const std::string empty = Scratch("empty");
  ASSERT_TRUE(CreateDirectoryA(empty.c_str(), nullptr));
  EXPECT_TRUE(FileOp::Remove(DirectoryPath(empty)));
  EXPECT_FALSE(FileExists(empty));

  const std::string missing = Scratch("missing");
  // A missing directory is answered true, unlike a missing file, which is answered false.
  EXPECT_TRUE(FileOp::Remove(DirectoryPath(missing)));
  EXPECT_FALSE(Contains(DelayedDeletions(), missing + "\\"));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(FileOpTest, NonEmptyDirectoryIsHandedToTheDelayedMoveWithATrailingBackslash) {
  const std::string directory = MakeDirectoryWithFile("full");
  EXPECT_TRUE(FileOp::Remove(DirectoryPath(directory)));
  // The delayed move is just recorded for the next start, so the directory must still be there
  // after Remove answered true.
  EXPECT_TRUE(FileExists(directory));
  EXPECT_EQ(Lines(), (std::vector<std::string>{AttemptLine(directory + "\\"), kLockedLine}));
  EXPECT_TRUE(Contains(DelayedDeletions(), directory + "\\"));
  EXPECT_FALSE(FileExists(batchPath_));
}

TEST_F(FileOpTest, DirectoryInUseIsHandedToTheDelayedMove) {
  const std::string directory = Scratch("busy");
  // Left empty, so that the hold alone can stop the removal; the test before covers a directory
  // that is merely not empty.
  ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
  {
    InUse hold(directory);
    EXPECT_TRUE(FileOp::Remove(DirectoryPath(directory)));
  }
  EXPECT_TRUE(FileExists(directory));
  EXPECT_EQ(Lines(), (std::vector<std::string>{AttemptLine(directory + "\\"), kLockedLine}));
  EXPECT_TRUE(Contains(DelayedDeletions(), directory + "\\"));
}

TEST_F(FileOpTest, FileInUseIsScheduledWithTheDelayedMove) {
  const std::string file = Scratch("in use.dll");
  ASSERT_TRUE(WriteBytes(file, "x"));
  // Counted to show that the pending rename entries stay unused while the delayed move is
  // available.
  const size_t renames = FileOp::PendingRenames().size();
  {
    InUse hold(file);
    EXPECT_TRUE(FileOp::Remove(FilePath(file)));
  }
  EXPECT_TRUE(FileExists(file));
  EXPECT_EQ(Lines(), (std::vector<std::string>{AttemptLine(file), kLockedLine}));
  EXPECT_TRUE(Contains(DelayedDeletions(), file));
  EXPECT_EQ(FileOp::PendingRenames().size(), renames);
}

TEST_F(FileOpTest, RemoveOrEmptyDeletesOrLeavesAndNeverSchedules) {
  const std::string file = Scratch("source.usr");
  const std::string readOnly = Scratch("read-only.usr");
  ASSERT_TRUE(WriteBytes(file, "[A]\r\nx=1\r\n"));
  ASSERT_TRUE(WriteBytes(readOnly, "x"));
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));

  EXPECT_EQ(FileOp::RemoveOrEmpty(FilePath(Scratch("absent.usr"))), FileOp::RemovalAbsent);
  EXPECT_EQ(FileOp::RemoveOrEmpty(FilePath(readOnly)), FileOp::RemovalDeleted);
  EXPECT_FALSE(FileExists(readOnly));
  {
    // Held without any sharing: it can be neither deleted nor written.
    InUse hold(file);
    EXPECT_EQ(FileOp::RemoveOrEmpty(FilePath(file)), FileOp::RemovalLeft);
  }
  EXPECT_EQ(ReadBytes(file), "[A]\r\nx=1\r\n");
  ASSERT_EQ(Lines().size(), 1u);
  // rfind with position 0 asks whether the line begins with this text; the error code after it is
  // left open.
  EXPECT_EQ(Lines()[0].rfind("FileOp::RemoveOrEmpty: " + file + " is in use (error code ", 0), 0u) << Lines()[0];
  {
    // Read through the C run-time: reads and writes shared, deletion not.
    testing_support::HeldFile hold(file, testing_support::HeldFile::kCrtReader);
    ASSERT_TRUE(hold.held());
    // This hold refuses deletion but allows writing, so the file is cut to nothing in place. Once
    // the hold is gone the same call deletes the empty file, as checked below.
    EXPECT_EQ(FileOp::RemoveOrEmpty(FilePath(file)), FileOp::RemovalEmptied);
  }
  EXPECT_EQ(ReadBytes(file), "");
  EXPECT_FALSE(Contains(DelayedDeletions(), file));
  EXPECT_EQ(FileOp::RemoveOrEmpty(FilePath(file)), FileOp::RemovalDeleted);
  EXPECT_FALSE(FileExists(file));
}

TEST_F(FileOpTest, ReplaceOnRebootOfAnEmptyTextDoesNothing) {
  const size_t moves = DelayedDeletions().size();
  EXPECT_FALSE(FileOp::replaceOnReboot(""));
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(DelayedDeletions().size(), moves);
}

// The reboot batch file, written directly: the same on every system.

TEST_F(FileOpTest, TwoDirectoriesInTwoCallsGiveThreeLines) {
  FileOp::addToRebootBatFile("C:\\Program Files\\Old Driver");
  EXPECT_EQ(ReadBytes(batchPath_), CrLf({RmdirLine("C:\\Program Files\\Old Driver"), DelLine()}));
  // The second call takes off the old del line, adds its rmdir line and puts a del line back,
  // which gives three lines and not four. That line has to stay last because the script is read
  // from disk while it runs.
  FileOp::addToRebootBatFile("C:\\Temp\\second");
  EXPECT_EQ(ReadBytes(batchPath_),
            CrLf({RmdirLine("C:\\Program Files\\Old Driver"), RmdirLine("C:\\Temp\\second"), DelLine()}));
  std::string runOnce;
  ASSERT_TRUE(ReadRunOnce(&runOnce));
  EXPECT_EQ(runOnce, RunOnceText());
  EXPECT_TRUE(Lines().empty());
}

TEST_F(FileOpTest, OnlyALastLineWithDelGoesBeforeTheNewLines) {
  const std::string added = RmdirLine("C:\\New");
  const struct {
    // Each case gives the script before the call and its lines after it. For the first, two lines
    // go in, the old del line is taken off, and the new rmdir and del lines follow, which makes
    // three. The UTF-16 script comes back as narrow text.
    const char* name;
    std::string existing;
    std::vector<std::string> expected;
  } cases[] = {
      {"self-deleting line", CrLf({"rmdir \"C:\\A\"", "del \"C:\\old.bat\""}), {"rmdir \"C:\\A\"", added, DelLine()}},
      {"del inside a word", CrLf({"rmdir \"C:\\A\"", "rmdir \"C:\\model\""}), {"rmdir \"C:\\A\"", added, DelLine()}},
      {"no del", CrLf({"rmdir \"C:\\A\"", "rmdir \"C:\\B\""}),
       {"rmdir \"C:\\A\"", "rmdir \"C:\\B\"", added, DelLine()}},
      {"upper-case DEL is kept", CrLf({"DEL \"C:\\x\""}), {"DEL \"C:\\x\"", added, DelLine()}},
      {"del earlier only", CrLf({"del \"C:\\x\"", "rmdir \"C:\\A\""}),
       {"del \"C:\\x\"", "rmdir \"C:\\A\"", added, DelLine()}},
      {"no line end at the end", "rmdir \"C:\\A\"\r\ndel \"C:\\old.bat\"", {"rmdir \"C:\\A\"", added, DelLine()}},
      {"empty file", "", {added, DelLine()}},
      {"UTF-16 file", Utf16("rd \"C:\\A\"\r\ndel x\r\n"),
       {"rd \"C:\\A\"", added, DelLine()}},
  };
  for (const auto& c : cases) {
    // Replaces the script the case before left behind, so the cases do not build on each other.
    ASSERT_TRUE(WriteBytes(batchPath_, c.existing)) << c.name;
    FileOp::addToRebootBatFile("C:\\New");
    EXPECT_EQ(ReadBytes(batchPath_), CrLf(c.expected)) << c.name;
  }
}

TEST_F(FileOpTest, PercentSignsAreDoubledInTheScript) {
  // In a batch file a percent sign starts a variable or parameter, and a doubled one stands for
  // itself. The three signs here must become six, or rmdir would be given another path than the
  // one scheduled.
  FileOp::addToRebootBatFile("C:\\100% done\\%TEMP%");
  EXPECT_EQ(ReadBytes(batchPath_), CrLf({RmdirLine("C:\\100%% done\\%%TEMP%%"), DelLine()}));
  std::string runOnce;
  ASSERT_TRUE(ReadRunOnce(&runOnce));
  EXPECT_EQ(runOnce, RunOnceText());
}

TEST_F(FileOpTest, DirectoriesThatWouldBreakOutOfTheQuotesAreRefused) {
  // The second column is the directory as the diagnostic shows it: CR and LF are spelled out so
  // that the message stays on one line, and quotes are left as they are. Unrefused, "C:\a", LF,
  // "calc" would end the rmdir line early and leave calc as a command of its own.
  const struct {
    const char* directory;
    const char* shown;
  } cases[] = {
      {"C:\\a\" & format C: & \"", "C:\\a\" & format C: & \""},
      {"C:\\a\r\ndel /q C:\\x", "C:\\a<CR><LF>del /q C:\\x"},
      {"C:\\a\ncalc", "C:\\a<LF>calc"},
      {"C:\\a\rcalc", "C:\\a<CR>calc"},
  };
  const std::string earlier = CrLf({RmdirLine("C:\\Earlier"), DelLine()});
  for (const auto& c : cases) {
    diagnostics_->Clear();
    // The case before ended with a script in place, which has to go before this one can show that
    // a refusal creates none.
    RemoveRebootState();
    FileOp::addToRebootBatFile(c.directory);
    EXPECT_FALSE(FileExists(batchPath_)) << c.shown;
    std::string runOnce;
    EXPECT_FALSE(ReadRunOnce(&runOnce)) << c.shown;
    EXPECT_EQ(Lines(), std::vector<std::string>{std::string("addToRebootBatFile: refused directory ") + c.shown});

    // A script that is there already stays as it was.
    ASSERT_TRUE(WriteBytes(batchPath_, earlier));
    FileOp::addToRebootBatFile(c.directory);
    EXPECT_EQ(ReadBytes(batchPath_), earlier) << c.shown;
    EXPECT_FALSE(ReadRunOnce(&runOnce)) << c.shown;
  }
}

// Here a folder stands where the script should be.
TEST_F(FileOpTest, ABatchFileThatCannotBeWrittenGetsNoRunOnceEntry) {
  ASSERT_TRUE(CreateDirectoryA(batchPath_.c_str(), nullptr));
  FileOp::addToRebootBatFile("C:\\New");
  // Has to happen in the test, since the fixture's clean-up deletes a file of this name but not a
  // folder.
  RemoveDirectoryA(batchPath_.c_str());
  EXPECT_EQ(Lines(), std::vector<std::string>{"addToRebootBatFile: file " + batchPath_ + " could not be saved!"});
  EXPECT_FALSE(FileExists(batchPath_ + ".tmp"));
  std::string runOnce;
  EXPECT_FALSE(ReadRunOnce(&runOnce));
}

// Several setup programs scheduling directories at the same moment: every
// directory stays in the script, which ends in one self-deleting line.
// Arguments: the start signal file, the directory prefix, the count.
CORLOG_CHILD_ROLE(FileOpAddToBatch) {
  // The children wait here until the signal file appears, so that their calls overlap. Exit code 2
  // tells a wrong argument count or a signal that did not come within 30 seconds from a finished
  // run.
  if (args.size() != 3 || !testing_support::WaitForFile(args[0], 30000)) return 2;
  int count = std::stoi(args[2]);
  for (int i = 0; i < count; ++i) FileOp::addToRebootBatFile(args[1] + std::to_string(i));
  return 0;
}

TEST_F(FileOpTest, ProcessesAddingAtOnceLoseNoDirectory) {
  const int kChildren = 4, kEach = 15;
  const std::string go = Scratch("go");
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int c = 0; c < kChildren; ++c) {
    children.push_back(ChildProcess::Start("FileOpAddToBatch", {go, "C:\\Old\\p" + std::to_string(c) + "-",
                                                                std::to_string(kEach)}));
    ASSERT_NE(children.back(), nullptr);
  }
  // Written after all the children have been started; an earlier signal could let the first finish
  // before the last begins, and nothing would compete.
  ASSERT_TRUE(WriteBytes(go, ""));
  for (auto& child : children) {
    int exitCode = -1;
    ASSERT_TRUE(child->Wait(120000, &exitCode));
    EXPECT_EQ(exitCode, 0);
  }

  std::string script = ReadBytes(batchPath_);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = script.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(script.substr(start, end - start));
  // 4 children with 15 directories each give 60 rmdir lines, and one del line makes 61. Fewer
  // would mean that one process overwrote another's addition, more that a del line was left in the
  // middle.
  ASSERT_EQ(lines.size(), static_cast<size_t>(kChildren * kEach + 1)) << script;
  EXPECT_EQ(lines.back(), DelLine());
  // The order among the processes is not fixed, so each directory is looked for anywhere in the
  // script.
  for (int c = 0; c < kChildren; ++c)
    for (int i = 0; i < kEach; ++i)
      EXPECT_TRUE(Contains(lines, RmdirLine("C:\\Old\\p" + std::to_string(c) + "-" + std::to_string(i))))
          << c << " " << i;
}

#ifndef _WIN32

// Systems without the delayed move (simulated).

namespace {

std::string Upper(std::string text) {
  // toupper is undefined for negative values other than EOF, so the char goes through unsigned
  // char first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

TEST_F(FileOpTest, WithoutTheDelayedMoveAFileInUseBecomesOnePendingRenameEntry) {
  standin::SetDelayedMoveAvailable(false);
  // Both names shorten to LONGFI, with ~1 and ~2 to tell them apart. An entry cut down to the
  // first six letters would take the two files for one.
  const std::string file = Scratch("Long File Name.txt");
  const std::string other = Scratch("Long File Other.txt");  // the same six letters
  ASSERT_TRUE(WriteBytes(file, "x"));
  ASSERT_TRUE(WriteBytes(other, "x"));
  char shortPath[MAX_PATH] = {};
  char otherShortPath[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameA(file.c_str(), shortPath, MAX_PATH), 0u);
  ASSERT_GT(GetShortPathNameA(other.c_str(), otherShortPath, MAX_PATH), 0u);
  ASSERT_NE(std::string(shortPath).find("\\LONGFI~1.TXT"), std::string::npos) << shortPath;
  ASSERT_NE(std::string(otherShortPath).find("\\LONGFI~2.TXT"), std::string::npos) << otherShortPath;

  const std::string upper = Upper(file);
  const size_t renames = FileOp::PendingRenames().size();
  {
    InUse hold(file);
    InUse holdOther(other);
    EXPECT_TRUE(FileOp::Remove(FilePath(file)));
    EXPECT_TRUE(FileOp::Remove(FilePath(upper)));  // the same file in other letters
    EXPECT_TRUE(FileOp::Remove(FilePath(other)));
  }
  std::vector<CStdString> entries = FileOp::PendingRenames();
  // Three removals but two new entries: the upper-case spelling leads to the entry already there.
  // Each call still logs its own two lines, so six are expected below.
  ASSERT_EQ(entries.size(), renames + 2);
  EXPECT_EQ(entries[renames], "NUL=" + std::string(shortPath));
  EXPECT_EQ(entries[renames + 1], "NUL=" + std::string(otherShortPath));
  EXPECT_EQ(Lines(), (std::vector<std::string>{AttemptLine(file), kWininitLine, AttemptLine(upper), kWininitLine,
                                               AttemptLine(other), kWininitLine}));
  EXPECT_TRUE(standin::PendingDelayedMoves().empty());
  EXPECT_FALSE(FileExists(batchPath_));
}

TEST_F(FileOpTest, WithoutTheDelayedMoveAPathWithoutShortFormIsKeptAsItIs) {
  standin::SetDelayedMoveAvailable(false);
  // Nothing exists at this path, so no short form can be had and the entry must carry the long
  // text. The entry is looked for at the end because the list may hold older ones.
  const std::string path = "C:\\Nowhere At All\\Some Long Name.txt";
  EXPECT_TRUE(FileOp::replaceOnReboot(path));
  EXPECT_EQ(FileOp::PendingRenames().back(), "NUL=" + path);
}

TEST_F(FileOpTest, WithoutTheDelayedMoveANonEmptyDirectoryGoesToTheBatchFile) {
  standin::SetDelayedMoveAvailable(false);
  const std::string directory = MakeDirectoryWithFile("full");
  const size_t renames = FileOp::PendingRenames().size();
  EXPECT_TRUE(FileOp::Remove(DirectoryPath(directory)));

  EXPECT_EQ(ReadBytes(batchPath_), CrLf({RmdirLine(directory), DelLine()}));
  std::string runOnce;
  ASSERT_TRUE(ReadRunOnce(&runOnce));
  EXPECT_EQ(runOnce, "C:\\Windows\\command.com /C \"C:\\Users\\Setup\\AppData\\Local\\Temp\\unsttmp0.bat\"");
  EXPECT_EQ(Lines(), (std::vector<std::string>{AttemptLine(directory + "\\"), kWininitLine}));
  // Without the delayed move a directory goes to the batch file alone; files are what the pending
  // rename entries are for.
  EXPECT_EQ(FileOp::PendingRenames().size(), renames);
  EXPECT_TRUE(standin::PendingDelayedMoves().empty());

  // A second directory keeps exactly one self-deleting line, at the end.
  const std::string second = MakeDirectoryWithFile("second");
  EXPECT_TRUE(FileOp::Remove(DirectoryPath(second)));
  EXPECT_EQ(ReadBytes(batchPath_), CrLf({RmdirLine(directory), RmdirLine(second), DelLine()}));
}

// A full disk fails the writes after the open: the old script stays whole and
// gets no run-once entry (the diagnostic file cannot be written either).
TEST_F(FileOpTest, WithoutTheDelayedMoveAFullDiskKeepsTheOldScriptAndStillAnswersTrue) {
  standin::SetDelayedMoveAvailable(false);
  const std::string directory = MakeDirectoryWithFile("full");
  const std::string earlier = CrLf({RmdirLine("C:\\Earlier"), DelLine()});
  ASSERT_TRUE(WriteBytes(batchPath_, earlier));
  standin::SetDiskFull(true);
  // For a directory Remove answers true even though nothing was scheduled, so the unchanged script
  // and the missing run-once entry are what show the failure.
  EXPECT_TRUE(FileOp::Remove(DirectoryPath(directory)));
  standin::SetDiskFull(false);
  EXPECT_EQ(ReadBytes(batchPath_), earlier);
  EXPECT_FALSE(FileExists(batchPath_ + ".tmp"));
  std::string runOnce;
  EXPECT_FALSE(ReadRunOnce(&runOnce));
}

// A directory the batch file refuses or cannot take is not scheduled, and
// replaceOnReboot says so: false, and no reboot-required line.
TEST_F(FileOpTest, WithoutTheDelayedMoveADirectoryTheBatchFileDoesNotTakeIsReportedAsNotScheduled) {
  standin::SetDelayedMoveAvailable(false);
  // The trailing backslash marks this as a directory and sends it to the batch file, which gets it
  // without the backslash, as the expected message shows. The quote is the reason for the refusal.
  const std::string refused = "C:\\a\"b\\";
  EXPECT_FALSE(FileOp::replaceOnReboot(refused));
  EXPECT_EQ(Lines(), (std::vector<std::string>{AttemptLine(refused), "addToRebootBatFile: refused directory C:\\a\"b"}));
  EXPECT_FALSE(FileExists(batchPath_));

  diagnostics_->Clear();
  const std::string directory = MakeDirectoryWithFile("full");
  ASSERT_TRUE(CreateDirectoryA(batchPath_.c_str(), nullptr));  // a folder where the script should be
  EXPECT_FALSE(FileOp::replaceOnReboot(directory + "\\"));
  EXPECT_TRUE(FileOp::Remove(DirectoryPath(directory)));  // a directory is still answered true
  RemoveDirectoryA(batchPath_.c_str());
  const std::string notSaved = "addToRebootBatFile: file " + batchPath_ + " could not be saved!";
  // Two calls with two lines each. The reboot-required line is absent from both, since nothing was
  // scheduled.
  EXPECT_EQ(Lines(), (std::vector<std::string>{AttemptLine(directory + "\\"), notSaved,
                                               AttemptLine(directory + "\\"), notSaved}));
  std::string runOnce;
  EXPECT_FALSE(ReadRunOnce(&runOnce));

  // With the folder out of the way the same directory is taken, so the refusals above came from
  // the blocked file and not from the directory's name.
  EXPECT_TRUE(FileOp::addToRebootBatFile(directory));
  EXPECT_FALSE(FileOp::addToRebootBatFile("C:\\a\nb"));
}

TEST_F(FileOpTest, PendingRenameEntriesFromManyThreadsAreKeptOnceEach) {
  standin::SetDelayedMoveAvailable(false);
  const size_t before = FileOp::PendingRenames().size();
  // These paths do not exist, so the entries keep them as given. The process number sets them
  // apart from paths of other runs.
  const std::string base = "C:\\Threads " + std::to_string(GetCurrentProcessId()) + "\\file";
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &base] {
      for (int i = 0; i < 40; ++i) {
        std::string path = base + std::to_string(i) + ".txt";
        // Odd threads ask for the shared paths in upper case, so the check for an existing entry
        // must ignore letter case and must form one step with adding it.
        if (t % 2 == 1) path = Upper(path);
        FileOp::replaceOnReboot(path);                                               // shared by all
        FileOp::replaceOnReboot(base + "-" + std::to_string(t) + "-" + std::to_string(i));  // this thread's
      }
    });
  }
  // Joined before the list is read, and before base, which the threads use by reference, goes
  // away.
  for (std::thread& thread : threads) thread.join();
  std::vector<CStdString> entries = FileOp::PendingRenames();
  // The 40 shared paths count once each although 8 threads ask for them, and the threads' own
  // paths add 8 times 40, which makes 360 new entries. The loop below then compares each new pair
  // without regard to letter case.
  ASSERT_EQ(entries.size(), before + 40 + 8 * 40);
  for (size_t i = before; i < entries.size(); ++i)
    for (size_t j = i + 1; j < entries.size(); ++j) ASSERT_NE(entries[i].CompareNoCase(entries[j]), 0) << entries[i];
}

#endif  // !_WIN32
