// The fixture of the corlog tests: a fresh machine without logs, and corlog
// run as a process on it.
#ifndef CORLOG_TESTS_TOOLS_TOOLTEST_H
#define CORLOG_TESTS_TOOLS_TOOLTEST_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ToolProcess.h"
#include "support/TestMachine.h"
#include "winapi/WinApi.h"

class ToolTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    RemoveLogs();
  }
  void TearDown() override {
    RemoveLogs();
    MachineTest::TearDown();
  }

  // Runs corlog to its end.
  tool_testing::ToolResult Run(const std::vector<std::string>& args,
                               const std::vector<std::string>& environment = {}) {
    return Finish(Start(args, environment));
  }
  // Runs corlog to its end with the file (a Windows path) as its standard input.
  tool_testing::ToolResult RunWithInput(const std::vector<std::string>& args, const std::string& input) {
    return Finish(Start(args, {}, input));
  }
  // The arguments are UTF-8; on Linux corlog runs in a UTF-8 locale unless
  // the environment names another.
  std::unique_ptr<tool_testing::ToolProcess> Start(const std::vector<std::string>& args,
                                                   const std::vector<std::string>& environment = {},
                                                   const std::string& input = std::string()) {
    std::vector<std::string> env = {"LC_ALL=C.UTF-8"};
    env.insert(env.end(), environment.begin(), environment.end());
    return tool_testing::ToolProcess::Start(args, Scratch("run" + std::to_string(++runs_)), env, input);
  }

  static std::string SystemFile(const char* name) { return testing_support::SystemDirectory() + "\\" + name; }
  static std::string UsrPath() { return SystemFile("CorFiles.usr"); }
  static std::string UlfPath() { return SystemFile("CorFiles.ulf"); }
  static std::string LegacyPath() { return SystemFile("Corfiles.log"); }
  static std::string Usr() { return testing_support::ReadBytes(UsrPath()); }
  static std::string Ulf() { return testing_support::ReadBytes(UlfPath()); }
  static bool Exists(const std::string& path) { return testing_support::FileExists(path); }
  static std::string CrLf(const std::vector<std::string>& lines) { return testing_support::CrLf(lines); }

  // Missing files are no error here, as the results are ignored.
  static void RemoveLogs() {
    for (const std::string& path : {UsrPath(), UlfPath(), LegacyPath()}) {
      // DeleteFileA refuses a read-only file, so the attribute is cleared first; a test may have
      // set it.
      SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileA(path.c_str());
      for (const std::string& copy : testing_support::UnreadableCopies(path)) DeleteFileA(copy.c_str());
    }
  }

 private:
  tool_testing::ToolResult Finish(std::unique_ptr<tool_testing::ToolProcess> process) {
    if (process == nullptr) {
      ADD_FAILURE() << "corlog did not start: " << tool_testing::ToolProcess::ToolPath();
      return {};
    }
    tool_testing::ToolResult result = process->Wait();
    EXPECT_TRUE(result.ended) << "corlog did not end";
    return result;
  }

  int runs_ = 0;
};

#endif  // CORLOG_TESTS_TOOLS_TOOLTEST_H
