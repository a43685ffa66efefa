#include "support/RegistryKeyTest.h"

#include "support/RegistryValues.h"
#include "winapi/WinApi.h"

namespace testing_support {

void RegistryKeyTest::SetUp() {
  MachineTest::SetUp();
  base_ = "Software\\CorLogTest-" + std::to_string(GetCurrentProcessId());
  DeleteKeyTree(HKEY_LOCAL_MACHINE, base_);
  ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, base_));
  diagnostics_.reset(new DiagnosticCapture(Scratch("diagnostics.log")));
}

void RegistryKeyTest::TearDown() {
  diagnostics_.reset();
  DeleteKeyTree(HKEY_LOCAL_MACHINE, base_);
  // The same name below the classes key, which the HKCR tests use.
  DeleteKeyTree(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + base_.substr(9));
  MachineTest::TearDown();
}

}  // namespace testing_support
