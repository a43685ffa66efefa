// The main of every test program: a child process started by a test (see
// ChildProcess.h) runs its role and exits; otherwise GoogleTest runs.
#include <gtest/gtest.h>

#include "support/ChildProcess.h"

int main(int argc, char** argv) {
  int childResult = 0;
  if (testing_support::RunChildRole(argc, argv, &childResult)) return childResult;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
