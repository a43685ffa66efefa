// The stand-in's stop and power loss themselves, on which the crash-point
// tests rely: a child makes a few file calls and is stopped, and the files
// must be as the model says the disk holds them.
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestMachine.h"
#include "winapi/StandIn.h"
#include "winapi/WinApi.h"

using testing_support::ChildProcess;

namespace {

bool WriteFileThrough(const std::string& path, const std::string& text, bool flush) {
  FILE* file = winapi::OpenFile(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (flush) ok = winapi::CommitFile(file) && ok;
  return std::fclose(file) == 0 && ok;
}

// args: the folder, how to arm (a standin::Stop as a number, or
// "environment"), then the
// steps: "write NAME TEXT" (no flush), "flush NAME TEXT" (written and
// flushed), "move A B", "move-through A B" (with write-through), "delete NAME".
// The process stops after the last step, or where it was told to.
CORLOG_CHILD_ROLE(FileCalls) {
  if (args.size() < 2) return 98;
  const std::string folder = args[0] + "\\";
  if (args[1] != "environment") standin::ArmCrashPoints(0, static_cast<standin::Stop>(std::stoi(args[1])));
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& step = args[i];
    bool ok = true;
    if (step == "write" || step == "flush") {
      ok = WriteFileThrough(folder + args[i + 1], args[i + 2], step == "flush");
      i += 2;
    } else if (step == "move" || step == "move-through") {
      DWORD flags = MOVEFILE_REPLACE_EXISTING | (step == "move-through" ? MOVEFILE_WRITE_THROUGH : 0);
      ok = MoveFileExA((folder + args[i + 1]).c_str(), (folder + args[i + 2]).c_str(), flags) != 0;
      i += 2;
    } else if (step == "delete") {
      ok = DeleteFileA((folder + args[i + 1]).c_str()) != 0;
      i += 1;
    } else {
      return 97;
    }
    if (!ok) return 96;
  }
  standin::StopNow();
}

using Files = std::map<std::string, std::string>;

struct Case {
  const char* what;
  Files before;
  std::vector<std::string> steps;
  Files killed;  // the disk after a plain stop
  Files powerLost;  // after a power loss at the stop, unflushed writes lost
  Files writesKept;  // after a power loss at the stop, unflushed writes kept
  Files namesKept;  // after a power loss at the stop, unforced name changes kept
};

class StandInPowerLossTest : public testing_support::MachineTest {
 protected:
  void SetFiles(const Files& files) {
    for (const char* name : {"a", "b", "c"}) DeleteFileA(Scratch(name).c_str());
    for (const auto& file : files) ASSERT_TRUE(testing_support::WriteBytes(Scratch(file.first), file.second));
  }
  Files GetFiles() {
    Files files;
    for (const char* name : {"a", "b", "c"}) {
      std::string bytes;
      if (testing_support::ReadBytes(Scratch(name), &bytes)) files[name] = bytes;
    }
    return files;
  }
  int Run(const std::string& arm, const std::vector<std::string>& steps) {
    std::vector<std::string> args = {ScratchDir(), arm};
    args.insert(args.end(), steps.begin(), steps.end());
    std::unique_ptr<ChildProcess> child = ChildProcess::Start("FileCalls", args);
    int exitCode = -1;
    if (child == nullptr || !child->Wait(30000, &exitCode)) return -1;
    return exitCode;
  }
};

TEST_F(StandInPowerLossTest, ThePowerLossKeepsWhatWasFlushedOrForced) {
  // Per case: the files before, the calls, and the files after a kill, after
  // a power loss, after one that kept the writes, after one that kept the names.
  const Case cases[] = {
      {"an unflushed rewrite", {{"a", "old"}}, {"write", "a", "new"},
       {{"a", "new"}}, {{"a", "old"}}, {{"a", "new"}}, {{"a", "old"}}},
      {"a flushed rewrite", {{"a", "old"}}, {"flush", "a", "new"},
       {{"a", "new"}}, {{"a", "new"}}, {{"a", "new"}}, {{"a", "new"}}},
      {"a new file never flushed", {}, {"write", "a", "new"},
       {{"a", "new"}}, {}, {}, {{"a", ""}}},
      {"a new file flushed", {}, {"flush", "a", "new"},
       {{"a", "new"}}, {{"a", "new"}}, {{"a", "new"}}, {{"a", "new"}}},
      {"a replace without write-through", {{"a", "old"}}, {"flush", "b", "new", "move", "b", "a"},
       {{"a", "new"}}, {{"a", "old"}, {"b", "new"}}, {{"a", "old"}, {"b", "new"}}, {{"a", "new"}}},
      {"a replace with write-through", {{"a", "old"}}, {"flush", "b", "new", "move-through", "b", "a"},
       {{"a", "new"}}, {{"a", "new"}}, {{"a", "new"}}, {{"a", "new"}}},
      {"a replace of an unflushed file with write-through", {{"a", "old"}},
       {"write", "b", "new", "move-through", "b", "a"},
       {{"a", "new"}}, {{"a", ""}}, {{"a", "new"}}, {{"a", ""}}},
      {"a replace forced by a later flush", {{"a", "old"}},
       {"flush", "b", "new", "move", "b", "a", "flush", "c", "other"},
       {{"a", "new"}, {"c", "other"}}, {{"a", "new"}, {"c", "other"}}, {{"a", "new"}, {"c", "other"}},
       {{"a", "new"}, {"c", "other"}}},
      {"a deletion not forced", {{"a", "old"}}, {"delete", "a"},
       {}, {{"a", "old"}}, {{"a", "old"}}, {}},
      {"a deletion not forced, of a file rewritten first", {{"a", "old"}}, {"write", "a", "new", "delete", "a"},
       {}, {{"a", "old"}}, {{"a", "new"}}, {}},
      {"a deletion forced by a later write-through", {{"a", "old"}, {"b", "x"}},
       {"delete", "a", "flush", "c", "new", "move-through", "c", "b"},
       {{"b", "new"}}, {{"b", "new"}}, {{"b", "new"}}, {{"b", "new"}}},
      {"a replace undone, of a file rewritten first", {{"a", "old"}},
       {"write", "a", "mid", "flush", "b", "new", "move", "b", "a"},
       {{"a", "new"}}, {{"a", "old"}, {"b", "new"}}, {{"a", "mid"}, {"b", "new"}}, {{"a", "new"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::pair<const char*, const Files*> stops[] = {
        {"0", &c.killed}, {"1", &c.powerLost}, {"2", &c.writesKept}, {"3", &c.namesKept}};
    for (const auto& stop : stops) {
      SCOPED_TRACE(std::string("stop ") + stop.first);
      ASSERT_NO_FATAL_FAILURE(SetFiles(c.before));
      EXPECT_EQ(Run(stop.first, c.steps), standin::kStoppedExitCode);
      EXPECT_EQ(GetFiles(), *stop.second);
    }
  }
}

TEST_F(StandInPowerLossTest, TheEnvironmentStopsAProcessBeforeTheKthCall) {
  // Open, write, flush, replace: stopped before the flush, with power loss.
  ASSERT_NO_FATAL_FAILURE(SetFiles({{"a", "old"}}));
  ::setenv("CORLOG_STANDIN_STOP_AT", "3", 1);
  ::setenv("CORLOG_STANDIN_POWER_LOSS", "1", 1);
  const int exitCode = Run("environment", {"flush", "b", "new", "move-through", "b", "a"});
  ::unsetenv("CORLOG_STANDIN_STOP_AT");
  ::unsetenv("CORLOG_STANDIN_POWER_LOSS");
  EXPECT_EQ(exitCode, standin::kStoppedExitCode);
  EXPECT_EQ(GetFiles(), (Files{{"a", "old"}}));

  // Without power loss the written text stays, unflushed.
  ::setenv("CORLOG_STANDIN_STOP_AT", "3", 1);
  EXPECT_EQ(Run("environment", {"flush", "b", "new", "move-through", "b", "a"}), standin::kStoppedExitCode);
  ::unsetenv("CORLOG_STANDIN_STOP_AT");
  EXPECT_EQ(GetFiles(), (Files{{"a", "old"}, {"b", "new"}}));
}

TEST_F(StandInPowerLossTest, CountsOnlyTheCallsThatChangeFilesOrTheRegistry) {
  ASSERT_TRUE(testing_support::WriteBytes(Scratch("a"), "old"));
  standin::ArmCrashPoints(0, standin::Stop::kKill);
  std::string bytes;
  ASSERT_TRUE(testing_support::ReadBytes(Scratch("a"), &bytes));
  EXPECT_NE(GetFileAttributesA(Scratch("a").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(standin::FileCallCount(), 0u);
  ASSERT_TRUE(WriteFileThrough(Scratch("b"), std::string(5000, 'x'), true));  // open, 4096 + 904 bytes, flush
  ASSERT_TRUE(MoveFileExA(Scratch("b").c_str(), Scratch("a").c_str(), MOVEFILE_REPLACE_EXISTING));
  ASSERT_TRUE(DeleteFileA(Scratch("a").c_str()));
  EXPECT_EQ(standin::FileCallCount(), 6u);
  const std::vector<std::string> calls = standin::CountedCalls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].compare(0, 22, "open for writing (wb) "), 0) << calls[0];
  EXPECT_NE(calls[2].find(" 904 bytes"), std::string::npos) << calls[2];
  EXPECT_EQ(calls[3].compare(0, 17, "FlushFileBuffers "), 0) << calls[3];
  EXPECT_EQ(calls[5].compare(0, 12, "DeleteFileA "), 0) << calls[5];

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\CrashPoints", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2), ERROR_SUCCESS);
  char data[8];
  DWORD size = sizeof(data);
  ASSERT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueA(key, "v"), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\CrashPoints"), ERROR_SUCCESS);
  EXPECT_EQ(standin::FileCallCount(), 10u);
  EXPECT_EQ(standin::CountedCalls().back(), "RegDeleteKeyA Software\\CrashPoints");
  standin::DisarmCrashPoints();
}

}  // namespace
