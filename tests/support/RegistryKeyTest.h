// A test with a registry key of its own below HKLM\Software, removed before
// and after the test (on the stand-in also the machine is fresh), and the
// library's diagnostic lines of the test.
#ifndef CORLOG_TESTS_SUPPORT_REGISTRYKEYTEST_H
#define CORLOG_TESTS_SUPPORT_REGISTRYKEYTEST_H

#include <memory>
#include <string>
#include <vector>

#include "support/TestMachine.h"

namespace testing_support {

class RegistryKeyTest : public MachineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The test's key, or a subkey of it; the key itself for an empty text.
  std::string Key(const std::string& sub) const { return sub.empty() ? base_ : base_ + "\\" + sub; }
  std::vector<std::string> Lines() const { return diagnostics_->Lines(); }

  std::string base_;  // "Software\CorLogTest-<process id>"
  std::unique_ptr<DiagnosticCapture> diagnostics_;
};

}  // namespace testing_support

#endif  // CORLOG_TESTS_SUPPORT_REGISTRYKEYTEST_H
