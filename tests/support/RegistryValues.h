// Seeding registry values for tests, through the registry calls themselves
// (the real registry under Wine, the stand-in's natively).
#ifndef CORLOG_TESTS_SUPPORT_REGISTRYVALUES_H
#define CORLOG_TESTS_SUPPORT_REGISTRYVALUES_H

#include <string>

#include "winapi/WinApi.h"

namespace testing_support {

// Sets a REG_SZ value below HKLM, creating the key; a null text deletes the
// value instead. False when the key or the value could not be written.
bool SetMachineText(const std::string& path, const std::string& name, const char* text);

}  // namespace testing_support

#endif  // CORLOG_TESTS_SUPPORT_REGISTRYVALUES_H
