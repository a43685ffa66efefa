// The test programs' own process support: arguments reach a child unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestMachine.h"

using testing_support::ChildProcess;

// args: output file, then the arguments to write back one a line.
CORLOG_CHILD_ROLE(EchoArguments) {
  if (args.empty()) return 90;
  std::string text;
  for (size_t i = 1; i < args.size(); ++i) text += args[i] + "\n";
  return testing_support::WriteBytes(args[0], text) ? 0 : 91;
}

class ChildProcessTest : public testing_support::MachineTest {};

TEST_F(ChildProcessTest, ArgumentsArriveUnchanged) {
  const std::vector<std::string> tricky = {
      "plain", "with blank", "C:\\dir\\", "C:\\dir\\\\", "say \"hi\"", "back\\\"slash", "", "tab\there",
  };
  std::vector<std::string> args = {Scratch("echo.txt")};
  args.insert(args.end(), tricky.begin(), tricky.end());
  auto child = ChildProcess::Start("EchoArguments", args);
  ASSERT_NE(child, nullptr);
  int code = -1;
  ASSERT_TRUE(child->Wait(60000, &code));
  ASSERT_EQ(code, 0);
  std::string expected;
  for (const std::string& arg : tricky) expected += arg + "\n";
  EXPECT_EQ(testing_support::ReadBytes(Scratch("echo.txt")), expected);
}
