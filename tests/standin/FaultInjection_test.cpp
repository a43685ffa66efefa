// The stand-in's fault injection, which the failure sweeps rely on: each
// counted call, made to fail with a chosen code, fails the way Windows fails
// it and changes nothing, the process goes on and the later calls succeed;
// the calls are numbered the same from run to run, so that a first run can
// count them; the environment arms a child process; and a file's reads can
// break partway. Only the stand-in has these controls.
#ifndef _WIN32

#include <dirent.h>
#include <errno.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/TestMachine.h"
#include "winapi/StandIn.h"
#include "winapi/WinApi.h"

using testing_support::ChildProcess;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

// The expected descriptions below spell this key out as HKLM\Software\CorLogFaultTest, so a new
// name here has to be changed there too.
const char kKey[] = "Software\\CorLogFaultTest";
// 22 bytes, well below the 256 that ReadWhole asks for, so one fread there can take the whole file
// and reach its end.
const char kContent[] = "[Install]\r\nPrinter=1\r\n";
const DWORD kErrors[] = {ERROR_DISK_FULL, ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED, ERROR_READ_FAULT,
                         ERROR_CRC};

std::string HostBytes(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every name below a host folder with its kind, write bit and content.
void DescribeTree(const std::string& hostPath, const std::string& name, std::string* out) {
  struct stat st;
  // A path that is gone adds nothing, so a deleted file shows as a missing line when two
  // descriptions are compared.
  if (::lstat(hostPath.c_str(), &st) != 0) return;
  *out += name + ((st.st_mode & S_IWUSR) ? " rw" : " ro");
  if (!S_ISDIR(st.st_mode)) {
    *out += " file " + HostBytes(hostPath) + "\n";
    return;
  }
  *out += " dir\n";
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(hostPath.c_str())) {
    while (struct dirent* entry = ::readdir(dir))
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.push_back(entry->d_name);
    ::closedir(dir);
  }
  // readdir promises no order; unsorted, two descriptions of the same tree could differ.
  std::sort(names.begin(), names.end());
  // The name grows along with the host path, so a nested entry is listed as "scratch/Folder/..."
  // and the same file name in two folders stays distinct.
  for (const std::string& child : names) DescribeTree(hostPath + "/" + child, name + "/" + child, out);
}

// What a call returned: whether it did its work, the code it failed with, and
// whether it wrote into what the caller handed it although it failed.
struct Outcome {
  // Also false when the call itself succeeded but gave the wrong data; the error is then 0.
  bool ok;
  DWORD error;
  bool touchedOutput = false;
};

// The argument is evaluated before the body runs, so GetLastError still answers for the call
// inside the parentheses. Keep other calls from coming between the two.
Outcome FromBool(bool ok) { return {ok, ok ? 0u : GetLastError()}; }
// Registry functions return their code instead of setting the last error, so the code is taken
// from the status itself.
Outcome FromStatus(LSTATUS status) {
  return {status == ERROR_SUCCESS, static_cast<DWORD>(status == ERROR_SUCCESS ? 0 : status)};
}

// Gives each test the same small machine: two files, an empty folder, and a key holding one subkey
// and one value. Handles that a test opens go into the members, so that TearDown closes them even
// when an assertion ends the test early.
class FaultInjectionTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // Disarmed before anything is created: a failure still armed would otherwise hit the
    // preparation instead of the call under test.
    standin::DisarmFaults();
    file_ = Scratch("CorFiles.usr");
    other_ = Scratch("CorFiles.ulf");
    folder_ = Scratch("Folder");
    ASSERT_TRUE(WriteBytes(file_, kContent));
    ASSERT_TRUE(WriteBytes(other_, "other"));
    ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr));
    HKEY key = nullptr;
    // Creating "Sub" creates its parent kKey on the way, which is why the parent can simply be
    // opened below.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kKey) + "\\Sub").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key_), ERROR_SUCCESS);
    // The size counts the terminating null: three letters and one more byte make 4.
    ASSERT_EQ(RegSetValueExA(key_, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>("old"), 4), ERROR_SUCCESS);
  }

  // Faults and the read limit go first, so that the cleanup's own calls are not the ones to fail.
  void TearDown() override {
    standin::DisarmFaults();
    standin::SetReadFailsAfter(file_, -1, 0);
    if (stream_ != nullptr) std::fclose(stream_);
    if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
    if (key_ != nullptr) RegCloseKey(key_);
    // EachCall runs TearDown and SetUp again on the same object, and GoogleTest runs TearDown once
    // more at the end. Without the resets a handle already closed could be closed a second time.
    stream_ = nullptr;
    find_ = INVALID_HANDLE_VALUE;
    key_ = nullptr;
    MachineTest::TearDown();
  }

  // The scratch folder and the registry, as the host holds them.
  std::string Snapshot() const {
    // The registry is compared as the bytes of its store on the host, so a failed registry call
    // that still wrote something shows here just as a changed file does.
    std::string state;
    DescribeTree(standin::MapPath(ScratchDir()), "scratch", &state);
    return state + "registry:\n" + HostBytes(standin::MachineRoot() + "/registry/store");
  }

  std::string file_;
  std::string other_;
  std::string folder_;
  // Opened by the prepare step of the read, write, commit and truncate rows and kept open over
  // both the failing and the repeated call.
  FILE* stream_ = nullptr;
  HANDLE find_ = INVALID_HANDLE_VALUE;
  HKEY key_ = nullptr;
};

// One counted call: what the test prepares (uncounted by the check), the
// call itself, and the start of its description.
struct CountedCall {
  // Also becomes the last part of the GoogleTest name, so it must be unique in the table and hold
  // only letters, digits or underscores.
  const char* name;
  const char* description;  // with {file}, {other}, {folder}, {scratch} for the paths
  // Runs before the failure is armed and before the first snapshot, so what it changes counts as
  // the starting state. Null when the fixture's own state is enough.
  std::function<void(FaultInjectionTest*)> prepare;
  // Called twice on the same state: first to fail, then to succeed. It must therefore leave
  // nothing behind after a failure that would stop the second call.
  std::function<Outcome(FaultInjectionTest*)> call;
};

// GoogleTest finds this by its name and signature; without it a failing parameter would be printed
// as raw bytes.
void PrintTo(const CountedCall& call, std::ostream* out) { *out << call.name; }

// Opens the fixture's protected members to the table's callbacks, which are free functions and
// lambdas outside the class.
class EachCall : public FaultInjectionTest, public ::testing::WithParamInterface<CountedCall> {
 public:
  // Returned by reference because prepare steps assign the stream they open through it.
  FILE*& Stream() { return stream_; }
  HANDLE& Find() { return find_; }
  HKEY Key() const { return key_; }
  const std::string& File() const { return file_; }
  const std::string& Other() const { return other_; }
  const std::string& Folder() const { return folder_; }
  std::string Path(const std::string& name) const { return Scratch(name); }

  std::string Expand(std::string text) const {
    const std::map<std::string, std::string> names = {
        {"{file}", file_}, {"{other}", other_}, {"{folder}", folder_}, {"{scratch}", ScratchDir()}};
    // Replaces each placeholder as often as it occurs: "MoveFileExA {file} -> {other}
    // write-through" gets both of its paths. The search starts from the front after each
    // replacement, so a path must not itself contain its placeholder, or the loop would not end.
    for (const auto& entry : names)
      for (size_t at; (at = text.find(entry.first)) != std::string::npos;)
        text.replace(at, entry.first.size(), entry.second);
    return text;
  }
};

// The table is typed on the base fixture, but its callbacks are run by the EachCall test with its
// own this pointer, and the cast is valid only for such an object. Do not pass a plain
// FaultInjectionTest.
EachCall* Self(FaultInjectionTest* test) { return static_cast<EachCall*>(test); }

Outcome ReadWhole(FaultInjectionTest* test) {
  FILE* stream = Self(test)->Stream();
  // The error flag of a stream stays set until it is cleared; without this the second, good read
  // would still be reported as failed.
  std::clearerr(stream);
  char buffer[256];
  const size_t got = std::fread(buffer, 1, sizeof(buffer), stream);
  // Bytes delivered along with the error count as touched output: the failed read was the first
  // one, so nothing may have arrived.
  if (std::ferror(stream)) return {false, GetLastError(), got != 0};
  return {std::string(buffer, got) == kContent, 0};
}

Outcome WriteAndFlush(FaultInjectionTest* test) {
  FILE* stream = Self(test)->Stream();
  std::clearerr(stream);
  // Back to the start, so that the repeated call writes the same three bytes to the same place.
  std::fseek(stream, 0, SEEK_SET);
  const bool written = std::fwrite("XYZ", 1, 3, stream) == 3;
  // Three bytes fit in the stream's buffer, so fwrite alone can succeed; the file is written, and
  // the armed failure met, at the flush.
  if (std::fflush(stream) != 0 || std::ferror(stream)) return {false, GetLastError()};
  return {written, 0};
}

// A row holds the name, the expected description of the first counted call, the optional
// preparation and the call. Where a function writes into the caller's memory, several rows first
// fill it with a marker ("untouched" or 77), so that a failed call that wrote there all the same
// is noticed.
const CountedCall kCalls[] = {
    {"GetFileAttributesA", "GetFileAttributesA {file}", nullptr,
     [](FaultInjectionTest* t) { return FromBool(GetFileAttributesA(Self(t)->File().c_str()) != INVALID_FILE_ATTRIBUTES); }},
    {"SetFileAttributesA", "SetFileAttributesA {file}", nullptr,
     [](FaultInjectionTest* t) { return FromBool(SetFileAttributesA(Self(t)->File().c_str(), FILE_ATTRIBUTE_READONLY)); }},
    {"GetShortPathNameA", "GetShortPathNameA {file}", nullptr,
     [](FaultInjectionTest* t) {
       char buffer[MAX_PATH] = "untouched";
       const DWORD length = GetShortPathNameA(Self(t)->File().c_str(), buffer, sizeof(buffer));
       // A length of 0 is a failure, and a length at or above the buffer size means that the path
       // did not fit; only what lies between is a result.
       Outcome outcome = FromBool(length > 0 && length < sizeof(buffer));
       outcome.touchedOutput = !outcome.ok && std::strcmp(buffer, "untouched") != 0;
       return outcome;
     }},
    {"FindFirstFileA", "FindFirstFileA {scratch}\\*.usr", nullptr,
     [](FaultInjectionTest* t) {
       WIN32_FIND_DATAA data;
       HANDLE find = FindFirstFileA(Self(t)->Path("*.usr").c_str(), &data);
       if (find == INVALID_HANDLE_VALUE) return Outcome{false, GetLastError()};
       FindClose(find);
       // The pattern leaves out CorFiles.ulf and Folder, so the first match has to be the .usr
       // file.
       return Outcome{std::string(data.cFileName) == "CorFiles.usr", 0};
     }},
    {"FindNextFileA", "FindNextFileA {scratch}\\*",
     [](FaultInjectionTest* t) {
       WIN32_FIND_DATAA data;
       // Kept in the fixture because the search must stay at the same place for both calls;
       // TearDown closes it.
       Self(t)->Find() = FindFirstFileA(Self(t)->Path("*").c_str(), &data);
       ASSERT_NE(Self(t)->Find(), INVALID_HANDLE_VALUE);
       ASSERT_STREQ(data.cFileName, ".");
     },
     [](FaultInjectionTest* t) {
       // The failed call skips no name: the next one is still "..".
       WIN32_FIND_DATAA data;
       if (!FindNextFileA(Self(t)->Find(), &data)) return Outcome{false, GetLastError()};
       return Outcome{std::string(data.cFileName) == "..", 0};
     }},
    {"CreateDirectoryA", "CreateDirectoryA {scratch}\\New", nullptr,
     [](FaultInjectionTest* t) { return FromBool(CreateDirectoryA(Self(t)->Path("New").c_str(), nullptr)); }},
    {"RemoveDirectoryA", "RemoveDirectoryA {folder}", nullptr,
     [](FaultInjectionTest* t) { return FromBool(RemoveDirectoryA(Self(t)->Folder().c_str())); }},
    {"DeleteFileA", "DeleteFileA {file}", nullptr,
     [](FaultInjectionTest* t) { return FromBool(DeleteFileA(Self(t)->File().c_str())); }},
    {"MoveFileExA", "MoveFileExA {file} -> {other} write-through", nullptr,
     [](FaultInjectionTest* t) {
       // The target already exists, so without the replace flag the repeated call could not
       // succeed.
       return FromBool(MoveFileExA(Self(t)->File().c_str(), Self(t)->Other().c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
     }},
    {"MoveFileExAtReboot", "MoveFileExA {file} -> (none) at reboot", nullptr,
     [](FaultInjectionTest* t) {
       const bool ok = MoveFileExA(Self(t)->File().c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
       Outcome outcome = FromBool(ok);
       // A move at reboot leaves the disk as it is for now, so the snapshot cannot tell whether
       // the failed call was queued after all. The list of pending moves can.
       outcome.touchedOutput = !ok && !standin::PendingDelayedMoves().empty();
       return outcome;
     }},
    {"OpenForReading", "OpenFile {file} (rb)", nullptr,
     [](FaultInjectionTest* t) {
       FILE* stream = winapi::OpenFile(Self(t)->File().c_str(), "rb");
       if (stream == nullptr) return Outcome{false, GetLastError()};
       std::fclose(stream);
       return Outcome{true, 0};
     }},
    {"OpenForWritingAnExistingFile", "OpenFile {file} (wb)", nullptr,
     [](FaultInjectionTest* t) {
       // Opening with "wb" empties the file when it succeeds. The snapshot taken after the failure
       // therefore proves that the old content outlived the failed open.
       FILE* stream = winapi::OpenFile(Self(t)->File().c_str(), "wb");
       if (stream == nullptr) return Outcome{false, GetLastError()};
       std::fclose(stream);
       return Outcome{true, 0};
     }},
    {"OpenForAppendingANewFile", "OpenFile {scratch}\\New.log (ab)", nullptr,
     [](FaultInjectionTest* t) {
       // The file does not exist yet; a failed open that created it would show as a new name in
       // the snapshot.
       FILE* stream = winapi::OpenFile(Self(t)->Path("New.log").c_str(), "ab");
       if (stream == nullptr) return Outcome{false, GetLastError()};
       std::fclose(stream);
       return Outcome{true, 0};
     }},
    {"Read", "ReadFile {file}",
     [](FaultInjectionTest* t) { ASSERT_NE(Self(t)->Stream() = winapi::OpenFile(Self(t)->File().c_str(), "rb"), nullptr); },
     ReadWhole},
    {"ReadOfAStreamForUpdate", "ReadFile {file}",
     [](FaultInjectionTest* t) { ASSERT_NE(Self(t)->Stream() = winapi::OpenFile(Self(t)->File().c_str(), "r+b"), nullptr); },
     ReadWhole},
    {"Write", "WriteFile {file} 3 bytes",
     [](FaultInjectionTest* t) { ASSERT_NE(Self(t)->Stream() = winapi::OpenFile(Self(t)->File().c_str(), "r+b"), nullptr); },
     WriteAndFlush},
    {"CommitFile", "FlushFileBuffers {file}",
     [](FaultInjectionTest* t) {
       // The bytes reach the file first; only the flush to the disk is left.
       ASSERT_NE(Self(t)->Stream() = winapi::OpenFile(Self(t)->File().c_str(), "r+b"), nullptr);
       ASSERT_EQ(std::fwrite("XYZ", 1, 3, Self(t)->Stream()), 3u);
       // Without this flush CommitFile would have to write the three bytes itself, and the first
       // counted call would be a WriteFile instead of the FlushFileBuffers expected here.
       ASSERT_EQ(std::fflush(Self(t)->Stream()), 0);
     },
     [](FaultInjectionTest* t) { return FromBool(winapi::CommitFile(Self(t)->Stream())); }},
    {"TruncateFile", "SetEndOfFile {file} at 3",
     [](FaultInjectionTest* t) { ASSERT_NE(Self(t)->Stream() = winapi::OpenFile(Self(t)->File().c_str(), "r+b"), nullptr); },
     [](FaultInjectionTest* t) { return FromBool(winapi::TruncateFile(Self(t)->Stream(), 3)); }},
    {"RegOpenKeyExA", "RegOpenKeyExA HKLM\\Software\\CorLogFaultTest\\Sub", nullptr,
     [](FaultInjectionTest*) {
       // Starts as a handle value that is not null, so that the check below can tell a handle set
       // to null from one left alone.
       HKEY key = reinterpret_cast<HKEY>(static_cast<uintptr_t>(1));
       LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kKey) + "\\Sub").c_str(), 0, KEY_READ, &key);
       Outcome outcome = FromStatus(status);
       if (status == ERROR_SUCCESS) RegCloseKey(key);
       outcome.touchedOutput = status != ERROR_SUCCESS && key != nullptr;  // Windows leaves it null
       return outcome;
     }},
    {"RegOpenKeyA", "RegOpenKeyA HKLM\\Software\\CorLogFaultTest\\Sub", nullptr,
     [](FaultInjectionTest*) {
       HKEY key = nullptr;
       LSTATUS status = RegOpenKeyA(HKEY_LOCAL_MACHINE, (std::string(kKey) + "\\Sub").c_str(), &key);
       if (status == ERROR_SUCCESS) RegCloseKey(key);
       return FromStatus(status);
     }},
    {"RegCreateKeyExA", "RegCreateKeyExA HKLM\\Software\\CorLogFaultTest\\New", nullptr,
     [](FaultInjectionTest*) {
       HKEY key = nullptr;
       DWORD disposition = 77;
       LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kKey) + "\\New").c_str(), 0, nullptr, 0,
                                        KEY_ALL_ACCESS, nullptr, &key, &disposition);
       Outcome outcome = FromStatus(status);
       if (status == ERROR_SUCCESS) RegCloseKey(key);
       // A failed create must not report a disposition: the marker 77 has to be still there.
       outcome.touchedOutput = status != ERROR_SUCCESS && disposition != 77;
       return outcome;
     }},
    {"RegQueryValueExA", "RegQueryValueExA HKLM\\Software\\CorLogFaultTest \"Value\"", nullptr,
     [](FaultInjectionTest* t) {
       char data[16] = "untouched";
       DWORD size = sizeof(data);
       DWORD type = 77;
       LSTATUS status =
           RegQueryValueExA(Self(t)->Key(), "Value", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
       Outcome outcome = FromStatus(status);
       outcome.touchedOutput =
           status != ERROR_SUCCESS && (std::strcmp(data, "untouched") != 0 || size != sizeof(data) || type != 77);
       // Success alone is not enough: the data must be the "old" that SetUp stored, which also
       // shows that the failed call before it spoiled nothing.
       if (status == ERROR_SUCCESS) outcome.ok = std::strcmp(data, "old") == 0;
       return outcome;
     }},
    {"RegSetValueExA", "RegSetValueExA HKLM\\Software\\CorLogFaultTest \"Value\"", nullptr,
     [](FaultInjectionTest* t) {
       return FromStatus(RegSetValueExA(Self(t)->Key(), "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>("new"), 4));
     }},
    {"RegDeleteValueA", "RegDeleteValueA HKLM\\Software\\CorLogFaultTest \"Value\"", nullptr,
     [](FaultInjectionTest* t) { return FromStatus(RegDeleteValueA(Self(t)->Key(), "Value")); }},
    {"RegDeleteKeyA", "RegDeleteKeyA HKLM\\Software\\CorLogFaultTest\\Sub", nullptr,
     [](FaultInjectionTest* t) { return FromStatus(RegDeleteKeyA(Self(t)->Key(), "Sub")); }},
    {"RegEnumValueA", "RegEnumValueA HKLM\\Software\\CorLogFaultTest #0", nullptr,
     [](FaultInjectionTest* t) {
       char name[32] = "untouched";
       DWORD nameSize = sizeof(name);
       LSTATUS status = RegEnumValueA(Self(t)->Key(), 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
       Outcome outcome = FromStatus(status);
       // The size is both input and output, so it is checked beside the name: after a failure it
       // must still be 32.
       outcome.touchedOutput = status != ERROR_SUCCESS && (std::strcmp(name, "untouched") != 0 || nameSize != sizeof(name));
       return outcome;
     }},
    {"RegEnumKeyExA", "RegEnumKeyExA HKLM\\Software\\CorLogFaultTest #0", nullptr,
     [](FaultInjectionTest* t) {
       char name[32] = "untouched";
       DWORD nameSize = sizeof(name);
       LSTATUS status = RegEnumKeyExA(Self(t)->Key(), 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
       Outcome outcome = FromStatus(status);
       outcome.touchedOutput = status != ERROR_SUCCESS && (std::strcmp(name, "untouched") != 0 || nameSize != sizeof(name));
       if (status == ERROR_SUCCESS) outcome.ok = std::strcmp(name, "Sub") == 0;
       return outcome;
     }},
    {"RegQueryInfoKeyA", "RegQueryInfoKeyA HKLM\\Software\\CorLogFaultTest", nullptr,
     [](FaultInjectionTest* t) {
       DWORD subkeys = 77;
       DWORD values = 77;
       LSTATUS status = RegQueryInfoKeyA(Self(t)->Key(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                         &values, nullptr, nullptr, nullptr, nullptr);
       Outcome outcome = FromStatus(status);
       outcome.touchedOutput = status != ERROR_SUCCESS && (subkeys != 77 || values != 77);
       // Exactly what SetUp made: the subkey "Sub" and the value "Value".
       if (status == ERROR_SUCCESS) outcome.ok = subkeys == 1 && values == 1;
       return outcome;
     }},
};

// Takes one row through each error code: prepare, snapshot, arm the first call, expect the failure
// with its code and an unchanged machine, then make the same call again and expect it to work.
TEST_P(EachCall, FailsWithTheCodeChangesNothingAndTheNextCallSucceeds) {
  const CountedCall& c = GetParam();
  bool first = true;
  for (DWORD error : kErrors) {
    SCOPED_TRACE("error " + std::to_string(error));
    // The repeated call of the previous round did its work, such as deleting the file, so the next
    // code needs the starting state again.
    if (!first) {  // each code on a fresh machine
      TearDown();
      SetUp();
    }
    first = false;
    if (c.prepare) c.prepare(this);
    // A fatal assertion inside SetUp or a prepare lambda returns only from that function; this
    // check is what stops the test itself.
    ASSERT_FALSE(HasFatalFailure());
    const std::string before = Snapshot();

    // Arming starts the count anew, so call 1 is the first one made by the row and not one of the
    // preparation.
    standin::FailFileCall(1, error);
    // Cleared so that a code left by an earlier call cannot pass for the injected one.
    SetLastError(ERROR_SUCCESS);
    const Outcome failed = c.call(this);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, error);
    EXPECT_FALSE(failed.touchedOutput);
    // Fatal because the next line reads the first description, which does not exist if nothing was
    // counted.
    ASSERT_GE(standin::FaultCallCount(), 1u);
    EXPECT_EQ(standin::FaultCalls()[0], Expand(c.description));
    EXPECT_EQ(Snapshot(), before);

    // Only the first call was to fail: the same call again does its work.
    const Outcome again = c.call(this);
    EXPECT_TRUE(again.ok) << "error " << again.error;
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, EachCall, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<CountedCall>& info) { return info.param.name; });

// The steps of a small save, each a few counted calls: false at the first
// that fails.
bool SaveAndReadBack(const std::string& file, const std::string& temporary, HKEY key) {
  // Two counted calls by itself: the open and the write.
  if (!WriteBytes(temporary, "abc")) return false;
  if (!MoveFileExA(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return false;
  std::string bytes;
  FILE* stream = winapi::OpenFile(file.c_str(), "rb");
  if (stream == nullptr) return false;
  char buffer[64];
  // Asks for 64 bytes when 3 are there, so the stream reads a second time to find the end of the
  // file. That second read is a counted call as well and can be made to fail.
  const size_t got = std::fread(buffer, 1, sizeof(buffer), stream);
  const bool read = !std::ferror(stream) && std::string(buffer, got) == "abc";
  std::fclose(stream);
  if (!read) return false;
  if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  return RegSetValueExA(key, "Saved", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2) == ERROR_SUCCESS;
}

TEST_F(FaultInjectionTest, AFirstRunCountsTheCallsAndEachOfThemCanBeMadeToFailInTurn) {
  const std::string temporary = Scratch("CorFiles.tmp");
  // Call 0 with code 0 fails nothing but counts the calls and records their descriptions.
  standin::FailFileCall(0, 0);
  ASSERT_TRUE(SaveAndReadBack(file_, temporary, key_));
  const std::vector<std::string> calls = standin::FaultCalls();
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "OpenFile " + temporary + " (wb)",
                       "WriteFile " + temporary + " 3 bytes",
                       "MoveFileExA " + temporary + " -> " + file_ + " write-through",
                       "OpenFile " + file_ + " (rb)",
                       "ReadFile " + file_,
                       "ReadFile " + file_,  // the end of the file
                       "GetFileAttributesA " + file_,
                       "RegSetValueExA HKLM\\Software\\CorLogFaultTest \"Saved\"",
                   }));
  ASSERT_EQ(standin::FaultCallCount(), calls.size());

  // Calls are numbered from 1 while the vector starts at 0, hence the k - 1 below.
  for (unsigned k = 1; k <= calls.size(); ++k) {
    SCOPED_TRACE("call " + std::to_string(k) + ": " + calls[k - 1]);
    // A round that fails after the move has left "abc" in the file, so the content is put back. It
    // has to come before the arming, or its open and write would be counted as calls 1 and 2.
    ASSERT_TRUE(WriteBytes(file_, kContent));
    standin::FailFileCall(k, ERROR_WRITE_FAULT);
    EXPECT_FALSE(SaveAndReadBack(file_, temporary, key_));
    // The same calls up to the failed one, where the save stopped.
    const std::vector<std::string> made = standin::FaultCalls();
    // The failed call is recorded too: for k = 3 the list is the open, the write and the move, and
    // nothing after them.
    EXPECT_EQ(made, std::vector<std::string>(calls.begin(), calls.begin() + k));
    // Without this the preparation of the next round would still run with the recording on and a
    // failure armed.
    standin::DisarmFaults();
  }

  // Disarmed, nothing fails, and the count starts again without descriptions.
  EXPECT_EQ(standin::FaultCallCount(), 0u);
  EXPECT_TRUE(SaveAndReadBack(file_, temporary, key_));
  EXPECT_EQ(standin::FaultCallCount(), calls.size());
  EXPECT_TRUE(standin::FaultCalls().empty());
}

TEST_F(FaultInjectionTest, ArmingWithoutAFailureOrFromACallOnward) {
  // Makes the same call four times and gives one entry for each: 0 for success, otherwise its
  // error.
  auto attributes = [&] {
    std::vector<DWORD> errors;
    for (int i = 0; i < 4; ++i) {
      SetLastError(ERROR_SUCCESS);
      errors.push_back(GetFileAttributesA(file_.c_str()) == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0);
    }
    return errors;
  };
  standin::FailFileCall(2, 0);  // no code: counting only
  EXPECT_EQ(attributes(), (std::vector<DWORD>{0, 0, 0, 0}));
  EXPECT_EQ(standin::FaultCalls().size(), 4u);

  // A disk that stays full: the second call and every later one fail.
  standin::FailFileCallsFrom(2, ERROR_DISK_FULL);
  EXPECT_EQ(attributes(), (std::vector<DWORD>{0, ERROR_DISK_FULL, ERROR_DISK_FULL, ERROR_DISK_FULL}));

  // Arming again replaces the earlier setting as a whole: calls 2 and 4, which failed just before,
  // succeed now.
  standin::FailFileCall(3, ERROR_CRC);
  EXPECT_EQ(attributes(), (std::vector<DWORD>{0, 0, ERROR_CRC, 0}));
}

TEST_F(FaultInjectionTest, AFailedWriteKeepsTheWritesBeforeItAndNothingOfItsOwn) {
  // 10000 bytes reach the file in two writes: the whole buffers of 4 KB
  // straight through, the rest from the buffer at the flush.
  const std::string bytes(10000, 'x');
  // 10000 bytes hold two whole buffers of 4096, which makes 8192, and leave 1808.
  standin::FailFileCall(0, 0);
  ASSERT_TRUE(WriteBytes(file_, bytes));
  EXPECT_EQ(standin::FaultCalls(), (std::vector<std::string>{"OpenFile " + file_ + " (wb)",
                                                            "WriteFile " + file_ + " 8192 bytes",
                                                            "WriteFile " + file_ + " 1808 bytes"}));

  struct Case {
    const char* what;
    size_t size;  // written in one fwrite
    // The open is call 1, so 2 is the write of the whole buffers and 3 the write of the rest.
    unsigned failAt;  // the call that fails with ERROR_DISK_FULL; 0: the disk is full
    // Never the old content, even where the first write fails: opening with "wb" has already
    // emptied the file.
    size_t left;  // the bytes in the file afterwards
  };
  const Case cases[] = {
      {"the write of the whole buffers", 10000, 2, 0},
      {"the write of the rest", 10000, 3, 8192},
      {"a long write", 1024 * 1024, 2, 0},
      {"a long write on a full disk", 1024 * 1024, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written before the fault or the full disk is set, so that this preparation can neither fail
    // nor be counted.
    ASSERT_TRUE(WriteBytes(file_, kContent));
    const std::string text(c.size, 'x');
    if (c.failAt != 0) standin::FailFileCall(c.failAt, ERROR_DISK_FULL);
    standin::SetDiskFull(c.failAt == 0);
    FILE* stream = winapi::OpenFile(file_.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    // The results of the write and the flush are not looked at here; the stream's error flag keeps
    // the failure of either for the check below.
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    EXPECT_TRUE(std::ferror(stream));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(errno, ENOSPC);
    // CommitFile answers the same failure (the stream holds the error).
    EXPECT_FALSE(winapi::CommitFile(stream));
    std::fclose(stream);
    standin::SetDiskFull(false);
    standin::DisarmFaults();
    EXPECT_EQ(HostBytes(standin::MapPath(file_)), std::string(c.left, 'x'));
  }
}

// A flush whose write fails: CommitFile fails with the write's code, not one
// guessed back from errno (ERROR_CRC has no errno of its own).
TEST_F(FaultInjectionTest, CommitFileFailsWithTheCodeOfTheWriteItFlushes) {
  FILE* stream = winapi::OpenFile(file_.c_str(), "r+b");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::fwrite("XYZ", 1, 3, stream), 3u);
  // Armed only after fwrite has left the bytes in the buffer, so call 1 is the write that
  // CommitFile causes.
  standin::FailFileCall(1, ERROR_CRC);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(winapi::CommitFile(stream));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CRC));
  // A single entry: once the write has failed, no flush to the disk is tried.
  EXPECT_EQ(standin::FaultCalls(), std::vector<std::string>{"WriteFile " + file_ + " 3 bytes"});
  std::fclose(stream);
  // Closing the stream does not bring the lost bytes into the file later.
  EXPECT_EQ(HostBytes(standin::MapPath(file_)), kContent);
}

// Where a child leaves its answers: a host file outside the simulated disk,
// so that writing it is no call of the stand-in.
std::string ResultPath() { return standin::MachineRoot() + "/state/fault-result"; }

// args: a file. Looks at it three times and opens it once, one line each:
// "ok" or the error.
CORLOG_CHILD_ROLE(FaultyCalls) {
  // A code other than 0 reaches the parent through RunChild, so a wrong call of the role fails the
  // test instead of leaving an old result to be read.
  if (args.size() != 1) return 98;
  std::ofstream out(ResultPath(), std::ios::trunc);
  for (int i = 0; i < 3; ++i) {
    const bool ok = GetFileAttributesA(args[0].c_str()) != INVALID_FILE_ATTRIBUTES;
    out << (ok ? std::string("ok") : "error " + std::to_string(GetLastError())) << "\n";
  }
  FILE* stream = winapi::OpenFile(args[0].c_str(), "rb");
  out << (stream != nullptr ? std::string("ok") : "error " + std::to_string(GetLastError())) << "\n";
  if (stream != nullptr) std::fclose(stream);
  // Three looks and one open give 4; closing the stream is not counted, and neither is writing the
  // answers.
  out << "count " << standin::FaultCallCount() << "\n";
  return 0;
}

// A file that does not exist gives no lines. The cases without a log depend on this, as their
// expected list is empty.
std::vector<std::string> HostLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs a child in a role with these variables in its environment.
int RunChild(const std::string& role, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& environment) {
  // The child takes over the environment when it starts, so the variables are set just before the
  // start and removed right after it. Otherwise they would also reach the children of later cases.
  for (const auto& entry : environment) ::setenv(entry.first.c_str(), entry.second.c_str(), 1);
  std::unique_ptr<ChildProcess> child = ChildProcess::Start(role, args);
  for (const auto& entry : environment) ::unsetenv(entry.first.c_str());
  int code = -1;
  // -1 stands for a child that could not be started or did not end within 60 seconds; otherwise
  // the result is the child's own exit code.
  if (child == nullptr || !child->Wait(60000, &code)) return -1;
  return code;
}

TEST_F(FaultInjectionTest, TheEnvironmentArmsAChildProcess) {
  const std::string log = standin::MachineRoot() + "/state/fault-log";
  struct Case {
    std::map<std::string, std::string> environment;
    std::vector<std::string> answers;
    std::vector<std::string> logged;  // when a log was asked for
  };
  const std::string looked = "GetFileAttributesA " + file_;
  const std::string opened = "OpenFile " + file_ + " (rb)";
  // The variables follow the calls of the same kind: FAIL_AT fails one call, FAIL_FROM that call
  // and the later ones. Without FAIL_ERROR the code is 31. In the log a failed call carries its
  // code as a suffix, such as " -> error 5".
  const Case cases[] = {
      {{}, {"ok", "ok", "ok", "ok", "count 4"}, {}},
      {{{"CORLOG_STANDIN_FAIL_AT", "2"}, {"CORLOG_STANDIN_FAIL_ERROR", "30"}},
       {"ok", "error 30", "ok", "ok", "count 4"}, {}},
      {{{"CORLOG_STANDIN_FAIL_FROM", "2"}, {"CORLOG_STANDIN_FAIL_ERROR", "112"}},
       {"ok", "error 112", "error 112", "error 112", "count 4"}, {}},
      {{{"CORLOG_STANDIN_FAIL_AT", "4"}}, {"ok", "ok", "ok", "error 31", "count 4"}, {}},
      {{{"CORLOG_STANDIN_FAULT_LOG", log}},
       {"ok", "ok", "ok", "ok", "count 4"},
       {looked, looked, looked, opened}},
      {{{"CORLOG_STANDIN_FAULT_LOG", log}, {"CORLOG_STANDIN_FAIL_AT", "3"}, {"CORLOG_STANDIN_FAIL_ERROR", "5"}},
       {"ok", "ok", "error 5", "ok", "count 4"},
       {looked, looked, looked + " -> error 5", opened}},
  };
  standin::DisarmFaults();  // this process read its environment long ago
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.environment));
    ::unlink(log.c_str());
    // The role returns 0 even when its calls fail; the failures are in the answers, so another
    // code means that the child itself went wrong.
    ASSERT_EQ(RunChild("FaultyCalls", {file_}, c.environment), 0);
    EXPECT_EQ(HostLines(ResultPath()), c.answers);
    EXPECT_EQ(HostLines(log), c.logged);
  }
  EXPECT_EQ(standin::FaultCallCount(), 0u);  // the children's calls are their own
}

// What reading a whole file through a stream gives: the bytes, and the last
// error when the stream ended with an error (0 at the end of the file).
struct ReadResult {
  std::string bytes;
  DWORD error;
  bool operator==(const ReadResult& other) const { return bytes == other.bytes && error == other.error; }
};

// Prints the length instead of the text, which keeps thousands of bytes out of a failure message.
void PrintTo(const ReadResult& result, std::ostream* out) {
  *out << result.bytes.size() << " bytes, error " << result.error;
}

// By one fread of it all, or character by character through the buffer.
ReadResult ReadThrough(const std::string& path, bool byCharacter) {
  ReadResult result{std::string(), 0};
  FILE* stream = winapi::OpenFile(path.c_str(), "rb");
  if (stream == nullptr) return {"(no open)", GetLastError()};
  if (byCharacter) {
    // Held as an int because fgetc answers with EOF outside the range of a byte; in a char, a real
    // byte could be taken for the end.
    for (int c; (c = std::fgetc(stream)) != EOF;) result.bytes += static_cast<char>(c);
  } else {
    // Larger than the files read here (at most 10000 bytes), so the fread runs on to the end or to
    // the error. A file above 20000 bytes would be cut off without an error.
    std::string buffer(20000, '\0');
    // Shrinks to what really came, so the bytes before a break are kept.
    buffer.resize(std::fread(&buffer[0], 1, buffer.size(), stream));
    result.bytes = buffer;
  }
  // Taken before fclose, which may change the last error.
  if (std::ferror(stream)) result.error = GetLastError();
  std::fclose(stream);
  return result;
}

TEST_F(FaultInjectionTest, ReadsOfAFileCanBreakPartway) {
  std::string bytes;
  // The letters repeat every 26 bytes, which does not divide 4096, so a block read twice or from
  // the wrong place would not match.
  for (int i = 0; i < 10000; ++i) bytes += static_cast<char>('a' + i % 26);
  ASSERT_TRUE(WriteBytes(file_, bytes));
  struct Case {
    // How many bytes from the start of the file can still be read; a negative number removes the
    // limit.
    long long readable;
    ReadResult expected;
  };
  const Case cases[] = {
      {5000, {bytes.substr(0, 5000), ERROR_CRC}},
      {4096, {bytes.substr(0, 4096), ERROR_CRC}},
      {0, {"", ERROR_CRC}},
      {9999, {bytes.substr(0, 9999), ERROR_CRC}},
      {10000, {bytes, 0}},  // at or past the end: nothing breaks
      {-1, {bytes, 0}},  // cleared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("readable " + std::to_string(c.readable));
    // Unlike a failure armed for one call, the limit stays in force, so both ways of reading below
    // meet the same break.
    standin::SetReadFailsAfter(file_, c.readable, ERROR_CRC);
    EXPECT_EQ(ReadThrough(file_, false), c.expected);
    EXPECT_EQ(ReadThrough(file_, true), c.expected);
  }

  // Reads that start past the good part fail at once; those before it, in a
  // stream open for update too, still read.
  standin::SetReadFailsAfter(file_, 100, ERROR_READ_FAULT);
  FILE* stream = winapi::OpenFile(file_.c_str(), "r+b");
  ASSERT_NE(stream, nullptr);
  // Position 200 lies beyond the 100 good bytes, so not a single byte may come.
  ASSERT_EQ(std::fseek(stream, 200, SEEK_SET), 0);
  char buffer[10];
  EXPECT_EQ(std::fread(buffer, 1, sizeof(buffer), stream), 0u);
  EXPECT_TRUE(std::ferror(stream));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_READ_FAULT));
  std::clearerr(stream);
  // Bytes 10 to 19 lie within the good part. The same stream can read them once its error flag is
  // cleared.
  ASSERT_EQ(std::fseek(stream, 10, SEEK_SET), 0);
  ASSERT_EQ(std::fread(buffer, 1, sizeof(buffer), stream), sizeof(buffer));
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), bytes.substr(10, 10));
  std::fclose(stream);
}

// args: a file. Reads it all and tells how many bytes came and the error.
CORLOG_CHILD_ROLE(ReadWholeFile) {
  if (args.size() != 1) return 98;
  const ReadResult result = ReadThrough(args[0], false);
  // The temporary stream is closed at the end of the statement, so the line is in the file before
  // the child exits.
  std::ofstream(ResultPath(), std::ios::trunc) << result.bytes.size() << " " << result.error << "\n";
  return 0;
}

TEST_F(FaultInjectionTest, AFileWhoseReadsBreakBreaksThemInEveryProcessOfTheMachine) {
  ASSERT_TRUE(WriteBytes(file_, std::string(6000, 'x')));
  // Set in this process alone; the child gets no variables for it, so it must find the limit in
  // what the processes of the machine share.
  standin::SetReadFailsAfter(file_, 1234, ERROR_CRC);
  ASSERT_EQ(RunChild("ReadWholeFile", {file_}, {}), 0);
  // 1234 bytes came before the break, and 23 is the value of ERROR_CRC.
  EXPECT_EQ(HostLines(ResultPath()), std::vector<std::string>{"1234 23"});
  // Clearing the limit has to reach other processes as well: the next child reads all 6000 bytes
  // without an error.
  standin::SetReadFailsAfter(file_, -1, 0);
  ASSERT_EQ(RunChild("ReadWholeFile", {file_}, {}), 0);
  EXPECT_EQ(HostLines(ResultPath()), std::vector<std::string>{"6000 0"});
}

}  // namespace

#endif  // !_WIN32
