// Mutex: the machine-wide lock of the recording calls, between real processes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/RegistrySeed.h"
#include "support/TestMachine.h"
#include "log/RecordingLock.h"
#include "system/Mutex.h"
#include "winapi/WinApi.h"

using testing_support::ChildProcess;
using testing_support::MillisecondsSince;

namespace {

std::string UniqueName(const std::string& tag) { return testing_support::UniqueObjectName("CorLogMutexTest-", tag); }

// Whether a Mutex of the name made on another thread gets it within the time.
bool FreeForAnotherThread(const CStdString& name, uint32_t timeoutMs = 0) {
  bool acquired = false;
  std::thread other([&] {
    Mutex mutex(name);
    acquired = mutex.Wait(timeoutMs);
  });
  other.join();
  return acquired;
}

// Exit code of a child in the role MutexTry: 0 when it got the mutex.
int TryInAnotherProcess(const std::string& name, unsigned timeoutMs) {
  auto child = ChildProcess::Start("MutexTry", {name, std::to_string(timeoutMs)});
  if (child == nullptr) return -1;
  int code = -1;
  if (!child->Wait(timeoutMs + 20000, &code)) return -2;
  return code;
}

}  // namespace

CORLOG_CHILD_ROLE(MutexHold) {
  // args: name, ready file, release file, longest hold in ms. Holds the mutex
  // until the release file appears or the time has passed.
  Mutex mutex(args[0]);
  if (!mutex.Wait(10000)) return 2;
  if (!testing_support::WriteBytes(args[1], "")) return 3;
  testing_support::WaitForFile(args[2], static_cast<unsigned>(std::stoul(args[3])));
  return mutex.Release() ? 0 : 4;
}

CORLOG_CHILD_ROLE(MutexTry) {
  // args: name, time-out in ms.
  Mutex mutex(args[0]);
  return mutex.Wait(static_cast<uint32_t>(std::stoul(args[1]))) ? 0 : 1;
}

CORLOG_CHILD_ROLE(MutexHoldEvent) {
  // args: event name, ready file. Keeps the event open until it is killed.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, args[0].c_str());
  if (event == nullptr) return 2;
  testing_support::WriteBytes(args[1], "");
  Sleep(60000);
  return 3;
}

class MutexTest : public testing_support::MachineTest {
 protected:
  // Starts a child that holds the mutex; true once it does.
  bool StartHolder(const std::string& name, unsigned holdMs) {
    holder_ = ChildProcess::Start("MutexHold", {name, Scratch("ready"), Scratch("release"),
                                               std::to_string(holdMs)});
    return holder_ != nullptr && testing_support::WaitForFile(Scratch("ready"), 20000);
  }
  int HolderExitCode() {
    int code = -1;
    if (!holder_->Wait(30000, &code)) return -2;
    return code;
  }

  std::unique_ptr<ChildProcess> holder_;
};

TEST_F(MutexTest, WaitGivesFalseAfterItsTimeOutWhileAnotherProcessHoldsIt) {
  std::string name = UniqueName("held");
  ASSERT_TRUE(StartHolder(name, 30000));
  Mutex mutex(name);
  ASSERT_TRUE(mutex.IsValid());  // opening a held mutex succeeds

  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(mutex.Wait(3000));
  long long elapsed = MillisecondsSince(start);
  EXPECT_GE(elapsed, 2900);
  EXPECT_LT(elapsed, 4500);
  EXPECT_FALSE(mutex.Release());  // not owned

  ASSERT_TRUE(testing_support::WriteBytes(Scratch("release"), ""));
  EXPECT_EQ(HolderExitCode(), 0);
  EXPECT_TRUE(mutex.Wait(3000));
  EXPECT_TRUE(mutex.Release());
}

TEST_F(MutexTest, WaitSucceedsAsSoonAsTheHolderReleasesWithinTheTimeOut) {
  std::string name = UniqueName("released");
  ASSERT_TRUE(StartHolder(name, 700));
  Mutex mutex(name);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(mutex.Wait(3000));
  long long elapsed = MillisecondsSince(start);
  EXPECT_GE(elapsed, 400);  // it really waited for the holder
  EXPECT_LT(elapsed, 2500);
  EXPECT_EQ(HolderExitCode(), 0);
  EXPECT_TRUE(mutex.Release());
}

TEST_F(MutexTest, AbandonedMutexFailsOneWaitAndIsFreeAgainOnceThatMutexIsGone) {
  std::string name = UniqueName("abandoned");
  ASSERT_TRUE(StartHolder(name, 60000));
  {
    // Made before the holder dies: a name that nobody has open any more names
    // a fresh mutex.
    Mutex mutex(name);
    holder_->Kill();
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(mutex.Wait(3000));
    EXPECT_LT(MillisecondsSince(start), 2000);  // abandoned, not timed out
    // The failed wait owns it all the same, until the destructor releases.
    EXPECT_EQ(TryInAnotherProcess(name, 200), 1);
  }
  {
    Mutex mutex(name);
    EXPECT_TRUE(mutex.Wait(3000));
  }
  EXPECT_EQ(TryInAnotherProcess(name, 3000), 0);
}

// A holder that dies while a call waits: the wait says so, and the recording
// lock names the lock abandoned instead of timed out (so that a caller gives
// the true reason), and does not count it as held.
TEST_F(MutexTest, AWaitThatOutlivesItsHolderIsToldTheMutexWasAbandoned) {
  struct Case {
    const char* name;
    bool recordingLock;
  };
  for (const Case& c : {Case{"mutex", false}, Case{"recording lock", true}}) {
    SCOPED_TRACE(c.name);
    const std::string name = c.recordingLock ? std::string(RecordingLock::kMutexName) : UniqueName("died-waiting");
    DeleteFileA(Scratch("ready").c_str());
    ASSERT_TRUE(StartHolder(name, 60000));
    std::thread killer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      holder_->Kill();
    });
    auto start = std::chrono::steady_clock::now();
    if (c.recordingLock) {
      RecordingLock lock;
      EXPECT_EQ(lock.state(), RecordingLock::State::Abandoned);
      EXPECT_FALSE(lock.held());
    } else {
      Mutex mutex(name);
      EXPECT_EQ(mutex.WaitFor(3000), Mutex::WaitOutcome::Abandoned);
    }
    EXPECT_LT(MillisecondsSince(start), 2500);
    killer.join();
    // Released on the way out: the next caller has it at once.
    EXPECT_EQ(TryInAnotherProcess(name, 3000), 0);
  }
}

TEST_F(MutexTest, NameHeldByAnEventGivesThreeDiagnosticLinesAndNoMutex) {
  std::string name = UniqueName("event");
  std::string used = "Global\\" + name;  // the default machines are NT 6 systems
  auto child = ChildProcess::Start("MutexHoldEvent", {used, Scratch("ready")});
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(testing_support::WaitForFile(Scratch("ready"), 20000));

  {
    testing_support::DiagnosticCapture capture(Scratch("diag.log"));
    Mutex mutex(name);
    EXPECT_FALSE(mutex.IsValid());
    EXPECT_EQ(mutex.GetName(), used);
    EXPECT_EQ(capture.Lines(), (std::vector<std::string>{
                                   "Mutex::ctor: Could not get a handle to the mutex.",
                                   "\tMutex name: " + used,
                                   "\tError code: 6",
                               }));
    EXPECT_FALSE(mutex.Wait(0));
    EXPECT_FALSE(mutex.Release());
  }

  // Once the event's last holder is gone, the name is free for a mutex.
  child->Kill();
  Mutex mutex(name);
  EXPECT_TRUE(mutex.IsValid());
}

TEST_F(MutexTest, NameTakesTheGlobalPrefixOnAnNt6System) {
  std::string name = UniqueName("global");
  Mutex mutex(name);
  EXPECT_EQ(mutex.GetName(), "Global\\" + name);
  ASSERT_TRUE(mutex.Wait(0));
  // The prefixed name is the one the system knows.
  HANDLE same = CreateMutexA(nullptr, FALSE, ("Global\\" + name).c_str());
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(same);
  EXPECT_EQ(TryInAnotherProcess(name, 0), 1);
  EXPECT_TRUE(mutex.Release());
}

TEST_F(MutexTest, OwnerTakesItAgainAndOnlyTheOwnerReleases) {
  CStdString name = UniqueName("recursive");
  Mutex mutex(name);
  EXPECT_FALSE(mutex.Release());  // made, not yet owned
  ASSERT_TRUE(mutex.Wait(0));
  ASSERT_TRUE(mutex.Wait(0));

  // Another thread's Mutex of the same name neither gets it nor frees it.
  bool otherReleased = true;
  bool otherAcquired = true;
  std::thread other([&] {
    Mutex theirs(name);
    otherReleased = theirs.Release();
    otherAcquired = theirs.Wait(100);
  });
  other.join();
  EXPECT_FALSE(otherReleased);
  EXPECT_FALSE(otherAcquired);

  EXPECT_TRUE(mutex.Release());
  EXPECT_FALSE(FreeForAnotherThread(name));  // still held once
  EXPECT_TRUE(mutex.Release());
  EXPECT_FALSE(mutex.Release());
  EXPECT_TRUE(FreeForAnotherThread(name));
}

TEST_F(MutexTest, DestructorReleasesWhatTheWaitTook) {
  CStdString name = UniqueName("scope");
  {
    Mutex mutex(name);
    ASSERT_TRUE(mutex.Wait(0));
    EXPECT_FALSE(FreeForAnotherThread(name));
  }
  EXPECT_TRUE(FreeForAnotherThread(name));
}

#ifndef _WIN32
namespace {

// Whether CreateMutexA finds an existing mutex under the name.
bool Exists(const std::string& name) {
  HANDLE handle = CreateMutexA(nullptr, FALSE, name.c_str());
  bool existed = handle != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
  if (handle != nullptr) CloseHandle(handle);
  return existed;
}

}  // namespace

TEST_F(MutexTest, PrefixFollowsTheSimulatedWindowsRelease) {
  const char kNt[] = "Software\\Microsoft\\Windows NT\\CurrentVersion";
  const char kWin9x[] = "Software\\Microsoft\\Windows\\CurrentVersion";
  struct Case {
    const char* what;
    const char* ntVersion;    // null: no value
    const char* win9xVersion;  // null: no value
    bool prefixed;
  };
  const Case kCases[] = {
      {"Windows 2000", "5.0", nullptr, true},
      {"Windows XP", "5.1", nullptr, true},
      {"Windows NT 4", "4.0", nullptr, false},
      {"Windows 98, with an NT value as well", "6.3", "4.10.2222", false},
      {"no version values", nullptr, nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kNt, "CurrentVersion", c.ntVersion));
    ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kWin9x, "VersionNumber", c.win9xVersion));
    std::string name = UniqueName("release");
    std::string global = "Global\\" + name;
    Mutex mutex(name);
    ASSERT_TRUE(mutex.IsValid());
    EXPECT_EQ(mutex.GetName(), c.prefixed ? global : name);
    // The mutex is made under that name and no other.
    EXPECT_EQ(Exists(global), c.prefixed);
    EXPECT_EQ(Exists(name), !c.prefixed);
  }
}
#endif
