// Several real processes recording at once, and a process that holds the log
// lock too long.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ExportTest.h"
#include "support/ChildProcess.h"
#include "support/FlappingHolder.h"

using testing_support::ChildProcess;
using testing_support::WaitForFile;

namespace {

const char kLockName[] = "8FD1B0BE-2E6D-4286-8B48-81FE97526E8D-CorLog";

// The full name of the lock as the library makes it on this (NT 6 or later) system.
std::string LockName() { return std::string("Global\\") + kLockName; }

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// args: go-file, process number, item count. Waits for the go file, then
// records its items; exits with the number of calls that did not return 1.
CORLOG_CHILD_ROLE(RecordItems) {
  if (args.size() != 3) return 90;
  if (!WaitForFile(args[0], 30000)) return 91;
  const int count = std::stoi(args[2]);
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    std::string item = "C:\\proc" + args[1] + "\\file" + std::to_string(i) + ".dll";
    if (CorLogLibrary::Get().AddFile("Concurrent", item.c_str()) != 1) ++failures;
  }
  return failures;
}

// args: ready-file, hold milliseconds. Takes the log lock, signals, holds it.
CORLOG_CHILD_ROLE(HoldLogLock) {
  if (args.size() != 2) return 90;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, LockName().c_str());
  if (mutex == nullptr || WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0) return 92;
  testing_support::WriteBytes(args[0], "held");
  Sleep(static_cast<DWORD>(std::stoul(args[1])));
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return 0;
}

// Starts the processes and lets them record at once; adds up the calls that
// did not return 1.
static void RecordAtOnce(int processes, int items, const std::string& go, int* failures) {
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int p = 0; p < processes; ++p) {
    children.push_back(ChildProcess::Start("RecordItems", {go, std::to_string(p), std::to_string(items)}));
    ASSERT_NE(children.back(), nullptr);
  }
  ASSERT_TRUE(testing_support::WriteBytes(go, "go"));
  for (auto& child : children) {
    int code = -1;
    ASSERT_TRUE(child->Wait(240000, &code));
    ASSERT_GE(code, 0);
    ASSERT_LE(code, items);
    *failures += code;
  }
}

TEST_F(ExportTest, EightProcessesRecordingAtOnceLoseNothing) {
  const int kProcesses = 8;
  const int kItems = 100;
  int failures = 0;
  ASSERT_NO_FATAL_FAILURE(RecordAtOnce(kProcesses, kItems, Scratch("go"), &failures));
  EXPECT_EQ(failures, 0);
  const std::string log = Usr();
  EXPECT_EQ(Count(log, "=1\r\n"), kProcesses * kItems);
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kItems; i += 33)
      EXPECT_NE(log.find("C:\\proc" + std::to_string(p) + "\\file" + std::to_string(i) + ".dll=1\r\n"),
                std::string::npos);
}

// With the log taken for moments by another program too, a call may fail,
// but none that returned 1 loses its item, none that returned 0 leaves one,
// and nothing recorded before goes.
TEST_F(ExportTest, ProcessesRecordingAtOnceIntoALogTakenForMomentsLoseNothing) {
  const int kProcesses = 4;
  const int kItems = 40;
  ASSERT_EQ(lib().AddFile("Before", "C:\\before.dll"), 1);
  int failures = 0;
  {
    testing_support::FlappingHolder holder(UsrPath());
    ASSERT_TRUE(holder.Running());
    ASSERT_NO_FATAL_FAILURE(RecordAtOnce(kProcesses, kItems, Scratch("go"), &failures));
  }
  const std::string log = Usr();
  EXPECT_NE(log.find("[Before_Files]\r\nC:\\before.dll=1\r\n"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "=1\r\n"), 1 + kProcesses * kItems - failures);
  EXPECT_LT(failures, kProcesses * kItems);
}

TEST_F(ExportTest, RecordingWaitsThreeSecondsForTheLockThenGivesUp) {
  ASSERT_EQ(lib().AddFile("Printer", "C:\\before.dll"), 1);
  const std::string before = Usr();
  const std::string ready = Scratch("ready");
  auto holder = ChildProcess::Start("HoldLogLock", {ready, "8000"});
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(WaitForFile(ready, 30000));

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(lib().AddFile("Printer", "C:\\during.dll"), 0);
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(waited.count(), 2900);
  EXPECT_LT(waited.count(), 7000);
  EXPECT_EQ(Usr(), before);

  int code = -1;
  ASSERT_TRUE(holder->Wait(30000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(lib().AddFile("Printer", "C:\\after.dll"), 1);
  EXPECT_NE(Usr().find("C:\\after.dll=1"), std::string::npos);
}

TEST_F(ExportTest, AQueryWithoutTheLockAnswersButWritesNothing) {
  ASSERT_EQ(lib().AddAnyItem("Install", "Printer", 0, nullptr), 1);
  const std::string recorded = Usr();
  const std::string ready = Scratch("ready");
  auto holder = ChildProcess::Start("HoldLogLock", {ready, "8000"});
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(WaitForFile(ready, 30000));

  EXPECT_EQ(lib().IsInstalled("Printer"), 1);  // answered from the logs merged in memory
  EXPECT_EQ(Usr(), recorded);                  // nothing deleted
  EXPECT_FALSE(testing_support::FileExists(UlfPath()));  // nothing written

  int code = -1;
  ASSERT_TRUE(holder->Wait(30000, &code));
  EXPECT_EQ(lib().IsInstalled("Printer"), 1);
  EXPECT_FALSE(testing_support::FileExists(UsrPath()));
  EXPECT_TRUE(testing_support::FileExists(UlfPath()));
}
