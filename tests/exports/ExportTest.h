// The fixture of the black-box tests: a fresh machine without logs, and the
// library loaded with all its exports.
#ifndef CORLOG_TESTS_EXPORTS_EXPORTTEST_H
#define CORLOG_TESTS_EXPORTS_EXPORTTEST_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "CorLogLibrary.h"
#include "support/TestMachine.h"
#include "winapi/WinApi.h"
#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

// What one call did: its result or its list, and the logs it left.
struct CallOutcome {
  int result = -1;
  std::string list;  // a wide list as UTF-16 units, a narrow one as bytes
  bool listIsNull = false;
  std::string usr, ulf;
  bool ulfExists = false;

  auto Tied() const { return std::tie(result, listIsNull, list, usr, ulf, ulfExists); }
  bool operator==(const CallOutcome& other) const { return Tied() == other.Tied(); }
};

// Each part of the two outcomes alike, so that a failure names the part.
inline void ExpectSameOutcome(const CallOutcome& actual, const CallOutcome& expected) {
  EXPECT_EQ(actual.result, expected.result);
  EXPECT_EQ(actual.listIsNull, expected.listIsNull);
  EXPECT_EQ(actual.list, expected.list);
  EXPECT_EQ(actual.usr, expected.usr);
  EXPECT_EQ(actual.ulfExists, expected.ulfExists);
  EXPECT_EQ(actual.ulf, expected.ulf);
}

class ExportTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    // A failed load ends SetUp here, and gtest then skips the test body but still runs TearDown.
    ASSERT_TRUE(lib().loadError.empty()) << lib().loadError;
    RemoveLogs();
  }
  void TearDown() override {
    // Undoes SetUp in reverse, so the logs go while the base fixture is still in place.
    RemoveLogs();
    MachineTest::TearDown();
  }

  static const CorLogLibrary& lib() { return CorLogLibrary::Get(); }
  static std::string UsrPath() { return testing_support::SystemDirectory() + "\\CorFiles.usr"; }
  static std::string UlfPath() { return testing_support::SystemDirectory() + "\\CorFiles.ulf"; }
  // Reads the disk at each call, so a test that compares before and after must keep the earlier
  // string.
  static std::string Usr() { return testing_support::ReadBytes(UsrPath()); }
  static std::string Ulf() { return testing_support::ReadBytes(UlfPath()); }

  // Runs the call on the logs that seed makes from none, and takes the logs
  // it left into its outcome.
  static CallOutcome RunOnSeededLogs(const std::function<void()>& seed,
                                     const std::function<void(CallOutcome&)>& call) {
    RemoveLogs();
    seed();
    CallOutcome outcome;
    call(outcome);
    outcome.usr = Usr();
    outcome.ulfExists = testing_support::FileExists(UlfPath());
    outcome.ulf = Ulf();
    return outcome;
  }

  static void RemoveLogs() {
    for (const std::string& path : {UsrPath(), UlfPath(), testing_support::SystemDirectory() + "\\Corfiles.log"}) {
      // Windows refuses to delete a read-only file, so the attributes are reset first. Both
      // results are ignored because a log may not exist.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
      for (const std::string& copy : testing_support::UnreadableCopies(path)) DeleteFileA(copy.c_str());
    }
  }
};

#endif  // CORLOG_TESTS_EXPORTS_EXPORTTEST_H
