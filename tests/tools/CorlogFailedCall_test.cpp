// Single file calls that fail while corlog goes on, on the stand-in: a read
// that breaks partway is no whole log, a full disk in the write into a held
// log leaves files that say what the answer said, and every failure is named
// with the error code of the call that failed.
#ifndef _WIN32
#include <fstream>
#include <string>
#include <vector>

#include "ToolTest.h"
#include "support/HeldFile.h"
#include "winapi/StandIn.h"

namespace {

class CorlogFailedCallTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    std::vector<std::string> lines{"[Printer_Files]"};
    for (int i = 0; i < 50; ++i) lines.push_back("C:\\Program Files\\Printer\\file" + std::to_string(i) + ".dll=1");
    lines.push_back("");
    log_ = CrLf(lines);
    ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), log_));
  }
  void TearDown() override {
    standin::SetReadFailsAfter(UsrPath(), -1, 0);
    ToolTest::TearDown();
  }

  // The calls a run of corlog makes, as the stand-in describes them.
  std::vector<std::string> CallsOf(const std::vector<std::string>& args) {
    const std::string log = standin::MachineRoot() + "/state/fault-log-" + std::to_string(++logs_);
    Run(args, {"CORLOG_STANDIN_FAULT_LOG=" + log});
    std::vector<std::string> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    return calls;
  }

  // The number (from 1) of the first call that starts with the text; 0 if none.
  static unsigned First(const std::vector<std::string>& calls, const std::string& start) {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].compare(0, start.size(), start) == 0) return static_cast<unsigned>(i + 1);
    return 0;
  }

  std::string log_;
  int logs_ = 0;
};

TEST_F(CorlogFailedCallTest, AReadThatBreaksPartwayIsNoWholeLog) {
  standin::SetReadFailsAfter(UsrPath(), 200, ERROR_READ_FAULT);
  const tool_testing::ToolResult recorded = Run({"add-file", "Printer", "C:\\new.dll"});
  EXPECT_EQ(recorded.exitCode, 4) << recorded.err;
  EXPECT_NE(recorded.err.find("error code 30"), std::string::npos) << recorded.err;
  const tool_testing::ToolResult drivers = Run({"drivers", "--brand", ""});
  EXPECT_EQ(drivers.exitCode, 4) << drivers.err;
  EXPECT_EQ(drivers.out, "");
  standin::SetReadFailsAfter(UsrPath(), -1, 0);
  // Neither recorded over it nor consolidated and deleted.
  EXPECT_EQ(Usr(), log_);
  EXPECT_FALSE(Exists(UlfPath()));
}

// The log held by a reader that shares writing, so that the new log is
// written into it; the disk fills at its first write there. Once, the old
// content stays, the copy goes, and the call says it recorded nothing, now
// and for every later call. For good (every call from then on fails), the
// copy cannot go: the call then counts as done, and the next call completes
// the log from the copy. Either way the answer and the files agree.
TEST_F(CorlogFailedCallTest, AFullDiskInTheWriteIntoAHeldLogLeavesFilesThatAgreeWithTheAnswer) {
  testing_support::HeldFile reader(UsrPath(), testing_support::HeldFile::kCrtReader);
  ASSERT_TRUE(reader.held());
  const std::vector<std::string> calls = CallsOf({"add-file", "Printer", "C:\\counted.dll"});
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), log_));
  const unsigned write = First(calls, "WriteFile " + UsrPath() + " ");
  ASSERT_GT(write, 0u) << "no write into the held log";

  struct Case {
    const char* variable;
    int exitCode;
  };
  for (const Case& c : {Case{"CORLOG_STANDIN_FAIL_AT=", 4}, Case{"CORLOG_STANDIN_FAIL_FROM=", 0}}) {
    SCOPED_TRACE(c.variable);
    const tool_testing::ToolResult failed = Run({"add-file", "Printer", "C:\\failed.dll"},
                                                {c.variable + std::to_string(write), "CORLOG_STANDIN_FAIL_ERROR=112"});
    EXPECT_EQ(failed.exitCode, c.exitCode) << failed.err;
    if (c.exitCode == 4) {
      EXPECT_NE(failed.err.find("error code 112"), std::string::npos) << failed.err;
      EXPECT_EQ(Usr(), log_);
      EXPECT_FALSE(Exists(UsrPath() + ".new"));
    }
    ASSERT_EQ(Run({"add-file", "Printer", "C:\\later.dll"}).exitCode, 0);
    EXPECT_EQ(Usr().find("failed.dll") != std::string::npos, c.exitCode == 0) << Usr();
    EXPECT_NE(Usr().find("later.dll"), std::string::npos);
    EXPECT_FALSE(Exists(UsrPath() + ".new"));
    ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), log_));
  }
}

TEST_F(CorlogFailedCallTest, AFullDiskInTheTemporaryFileIsNamedWithItsCode) {
  const std::vector<std::string> calls = CallsOf({"add-file", "Printer", "C:\\counted.dll"});
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), log_));
  const unsigned write = First(calls, "WriteFile " + UsrPath() + ".tmp ");
  ASSERT_GT(write, 0u);
  const tool_testing::ToolResult failed = Run({"add-file", "Printer", "C:\\lost.dll"},
                                              {"CORLOG_STANDIN_FAIL_AT=" + std::to_string(write),
                                               "CORLOG_STANDIN_FAIL_ERROR=112"});
  EXPECT_EQ(failed.exitCode, 4);
  EXPECT_NE(failed.err.find("(the write of " + UsrPath() + ".tmp failed, error code 112)"), std::string::npos)
      << failed.err;
  EXPECT_EQ(Usr(), log_);
  EXPECT_FALSE(Exists(UsrPath() + ".tmp"));
}

}  // namespace
#endif  // !_WIN32
