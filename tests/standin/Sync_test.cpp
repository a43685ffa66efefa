// The platform's synchronisation objects: named and unnamed mutexes and events.
// The same cases run against the stand-in and against Windows (under Wine), so
// they hold the stand-in to the Windows behaviour.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestMachine.h"
#include "winapi/WinApi.h"

using testing_support::ChildProcess;
using testing_support::MillisecondsSince;

namespace {

std::string UniqueName(const std::string& tag) { return testing_support::UniqueObjectName("CorLogSyncTest-", tag); }

// What WaitForSingleObject answers on another thread (which releases a mutex
// it got, so that it leaves nothing held).
DWORD WaitOnOtherThread(HANDLE handle, DWORD milliseconds, bool isMutex = true) {
  DWORD result = WAIT_FAILED;
  std::thread other([&] {
    result = WaitForSingleObject(handle, milliseconds);
    if (isMutex && (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)) ReleaseMutex(handle);
  });
  other.join();
  return result;
}

// Each call opens the mutex afresh, takes it, bumps a counter kept in a file by
// a slow read-modify-write, and closes it again, so that creation, opening and
// the last close race between the processes as much as the lock itself.
int CountUnderMutex(const std::string& name, const std::string& counterFile, int rounds) {
  for (int i = 0; i < rounds; ++i) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (mutex == nullptr) return 10;
    if (WaitForSingleObject(mutex, 20000) != WAIT_OBJECT_0) return 11;
    std::string text;
    testing_support::ReadBytes(counterFile, &text);
    int value = text.empty() ? 0 : std::stoi(text);
    Sleep(1);
    if (!testing_support::WriteBytes(counterFile, std::to_string(value + 1))) return 12;
    if (!ReleaseMutex(mutex)) return 13;
    CloseHandle(mutex);
  }
  return 0;
}

}  // namespace

CORLOG_CHILD_ROLE(SyncCount) {
  // args: mutex name, counter file, start file, rounds
  if (!testing_support::WaitForFile(args[2], 20000)) return 20;
  return CountUnderMutex(args[0], args[1], std::stoi(args[3]));
}

CORLOG_CHILD_ROLE(SyncHoldAndHang) {
  // args: mutex name, ready file. Takes the mutex and never lets go.
  HANDLE mutex = CreateMutexA(nullptr, FALSE, args[0].c_str());
  if (mutex == nullptr || WaitForSingleObject(mutex, 10000) != WAIT_OBJECT_0) return 2;
  testing_support::WriteBytes(args[1], "");
  Sleep(60000);
  return 3;
}

CORLOG_CHILD_ROLE(SyncWaitForEvent) {
  // args: event name, ready file. 0 when the event is set within 10 s.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, args[0].c_str());
  if (event == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return 2;
  testing_support::WriteBytes(args[1], "");
  DWORD result = WaitForSingleObject(event, 10000);
  CloseHandle(event);
  return result == WAIT_OBJECT_0 ? 0 : 1;
}

class SyncTest : public testing_support::MachineTest {};

TEST_F(SyncTest, NamedMutexIsOpenedByASecondCreateAndOwnedByThreadNotHandle) {
  std::string name = UniqueName("open");
  SetLastError(12345);
  HANDLE first = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  // Opening an existing mutex ignores the initial-owner request.
  HANDLE second = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  EXPECT_EQ(WaitOnOtherThread(first, 0), WAIT_OBJECT_0);

  // Ownership belongs to the thread: what one handle took, the other releases.
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitOnOtherThread(first, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(second));
  EXPECT_TRUE(ReleaseMutex(second));
  EXPECT_EQ(WaitOnOtherThread(first, 0), WAIT_OBJECT_0);
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(first));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(CloseHandle(second));
}

TEST_F(SyncTest, InitialOwnerHoldsRecursivelyAndOnlyTheOwnerReleases) {
  HANDLE mutex = CreateMutexA(nullptr, TRUE, UniqueName("owner").c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_OBJECT_0);  // held three times now

  BOOL released = TRUE;
  DWORD error = 0;
  std::thread other([&] {
    released = ReleaseMutex(mutex);
    error = GetLastError();
  });
  other.join();
  EXPECT_FALSE(released);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_OWNER));

  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitOnOtherThread(mutex, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitOnOtherThread(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST_F(SyncTest, WaitTimesOutAfterItsTimeAndSucceedsWhenReleasedMeanwhile) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, UniqueName("timeout").c_str());
  ASSERT_NE(mutex, nullptr);
  std::thread holder([&] {
    WaitForSingleObject(mutex, INFINITE);
    Sleep(600);
    ReleaseMutex(mutex);
  });
  Sleep(100);  // let the holder take it

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(mutex, 200), WAIT_TIMEOUT);
  long long timedOut = MillisecondsSince(start);
  EXPECT_GE(timedOut, 180);
  EXPECT_LT(timedOut, 450);

  EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);
  long long acquired = MillisecondsSince(start);
  EXPECT_GE(acquired, 350);
  EXPECT_LT(acquired, 2500);
  EXPECT_TRUE(ReleaseMutex(mutex));
  holder.join();
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST_F(SyncTest, NameHeldByAnotherKindFailsWithInvalidHandleUntilClosed) {
  std::string eventName = UniqueName("kind-event");
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
  ASSERT_NE(event, nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, eventName.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  std::string mutexName = UniqueName("kind-mutex");
  HANDLE mutex = CreateMutexA(nullptr, FALSE, mutexName.c_str());
  ASSERT_NE(mutex, nullptr);
  SetLastError(0);
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, mutexName.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // Calls of the wrong kind on a handle are refused the same way.
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // A name lives only while a handle to it is open.
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_TRUE(CloseHandle(mutex));
  HANDLE reused = CreateMutexA(nullptr, FALSE, eventName.c_str());
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(CloseHandle(reused));
  reused = CreateEventA(nullptr, TRUE, FALSE, mutexName.c_str());
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(CloseHandle(reused));
}

TEST_F(SyncTest, LocalPrefixNamesTheSessionObjectAndUnnamedObjectsAreSeparate) {
  std::string name = UniqueName("local");
  HANDLE plain = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(plain, nullptr);
  HANDLE local = CreateMutexA(nullptr, FALSE, ("Local\\" + name).c_str());
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE global = CreateMutexA(nullptr, FALSE, ("Global\\" + name).c_str());
  ASSERT_NE(global, nullptr);
  EXPECT_TRUE(CloseHandle(global));

  HANDLE a = CreateMutexA(nullptr, TRUE, nullptr);
  HANDLE b = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitOnOtherThread(a, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitOnOtherThread(b, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(a));
  for (HANDLE h : {plain, local, a, b}) EXPECT_TRUE(CloseHandle(h));
}

#ifndef _WIN32
// The stand-in is one interactive session, whose own namespace is not the
// machine-wide one (on a real system too; Wine has just one namespace).
TEST_F(SyncTest, GlobalNamespaceIsSeparateFromTheSessionOnTheStandIn) {
  std::string name = UniqueName("global");
  HANDLE plain = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(plain, nullptr);
  HANDLE global = CreateMutexA(nullptr, FALSE, ("Global\\" + name).c_str());
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitOnOtherThread(global, 0), WAIT_OBJECT_0);
  // Odd characters (a further backslash, a slash) are kept apart from the prefix.
  HANDLE odd = CreateMutexA(nullptr, FALSE, ("Global\\" + name + "\\x/y").c_str());
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(ReleaseMutex(plain));
  for (HANDLE h : {plain, global, odd}) EXPECT_TRUE(CloseHandle(h));
}
#endif

TEST_F(SyncTest, LongNamesStayDistinctToTheirLastCharacter) {
  // Long enough that every character needs escaping on the stand-in and the
  // escaped form must be shortened there.
  std::string stem = UniqueName("long") + std::string(220, '#');
  HANDLE a = CreateMutexA(nullptr, FALSE, (stem + "a").c_str());
  ASSERT_NE(a, nullptr);
  HANDLE again = CreateMutexA(nullptr, FALSE, (stem + "a").c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  HANDLE b = CreateMutexA(nullptr, FALSE, (stem + "b").c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  for (HANDLE h : {a, again, b}) EXPECT_TRUE(CloseHandle(h));
}

TEST_F(SyncTest, MutexOfAThreadThatEndedHoldingItIsAbandoned) {
  HANDLE mutex = CreateMutexA(nullptr, FALSE, UniqueName("thread").c_str());
  ASSERT_NE(mutex, nullptr);
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitOnOtherThread(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST_F(SyncTest, ClosingTheLastHandleEndsTheObjectEvenWhileOwned) {
  std::string name = UniqueName("close-owned");
  HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(mutex));

  HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitOnOtherThread(again, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(again));
}

#ifndef _WIN32
// The stand-in keeps a mutex that another thread of this process owns past
// its last handle, so that the owner's hold stays valid; once that thread has
// ended, the next waiter finds the mutex abandoned.
TEST_F(SyncTest, AMutexAnotherThreadOwnsOutlivesItsLastHandleOnTheStandIn) {
  const std::string name = UniqueName("kept");
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  std::promise<void> taken;
  std::promise<void> finish;
  std::thread owner([&] {
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    taken.set_value();
    finish.get_future().wait();
  });
  taken.get_future().wait();
  EXPECT_TRUE(CloseHandle(mutex));

  HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
  finish.set_value();
  owner.join();
  EXPECT_EQ(WaitForSingleObject(again, 5000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(again));
  EXPECT_TRUE(CloseHandle(again));
}
#endif

TEST_F(SyncTest, EventsResetByHandOrOnTheirOwnAndWakeAWaiter) {
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, UniqueName("manual").c_str());
  ASSERT_NE(manual, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(automatic, nullptr);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);

  DWORD woken = WAIT_FAILED;
  std::thread waiter([&] { woken = WaitForSingleObject(automatic, 10000); });
  Sleep(50);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(SetEvent(automatic));
  waiter.join();
  EXPECT_EQ(woken, WAIT_OBJECT_0);
  EXPECT_LT(MillisecondsSince(start), 2000);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);  // the waiter took the signal

  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_TRUE(CloseHandle(automatic));
}

TEST_F(SyncTest, BadHandlesAreRefused) {
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
#ifndef _WIN32
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_TRUE(CloseHandle(mutex));
  EXPECT_FALSE(CloseHandle(mutex));  // closed twice
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_FAILED);
#endif
}

TEST_F(SyncTest, MutexOfAProcessThatDiedHoldingItIsAbandonedToTheNextWaiter) {
  std::string name = UniqueName("abandon");
  std::string ready = Scratch("ready");
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  auto child = ChildProcess::Start("SyncHoldAndHang", {name, ready});
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(testing_support::WaitForFile(ready, 20000));
  EXPECT_EQ(WaitForSingleObject(mutex, 100), WAIT_TIMEOUT);
  child->Kill();

  EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED);
  // The abandoned wait made this thread the owner; after one release it is an
  // ordinary mutex again.
  EXPECT_EQ(WaitOnOtherThread(mutex, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitOnOtherThread(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST_F(SyncTest, MutexWhoseOnlyHolderDiedIsGoneAndMadeAfresh) {
  std::string name = UniqueName("gone");
  std::string ready = Scratch("ready");
  auto child = ChildProcess::Start("SyncHoldAndHang", {name, ready});
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(testing_support::WaitForFile(ready, 20000));
  child->Kill();

  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(CloseHandle(mutex));
}

TEST_F(SyncTest, ProcessesCreatingOneMutexAtOnceExcludeEachOther) {
  const int kProcesses = 4;
  const int kRounds = 15;
  std::string name = UniqueName("count");
  std::string counter = Scratch("counter");
  std::string start = Scratch("start");
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int i = 0; i < kProcesses; ++i) {
    children.push_back(ChildProcess::Start("SyncCount", {name, counter, start, std::to_string(kRounds)}));
    ASSERT_NE(children.back(), nullptr);
  }
  ASSERT_TRUE(testing_support::WriteBytes(start, ""));
  for (auto& child : children) {
    int code = -1;
    ASSERT_TRUE(child->Wait(60000, &code));
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(testing_support::ReadBytes(counter), std::to_string(kProcesses * kRounds));
}

TEST_F(SyncTest, NamedEventWakesAnotherProcess) {
  std::string name = UniqueName("event");
  std::string ready = Scratch("ready");
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
  ASSERT_NE(event, nullptr);
  auto child = ChildProcess::Start("SyncWaitForEvent", {name, ready});
  ASSERT_NE(child, nullptr);
  ASSERT_TRUE(testing_support::WaitForFile(ready, 20000));
  Sleep(100);  // let the child block in its wait
  EXPECT_TRUE(SetEvent(event));
  int code = -1;
  ASSERT_TRUE(child->Wait(20000, &code));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(CloseHandle(event));
}
