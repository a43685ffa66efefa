// Raw registry access for tests, through the registry calls themselves (the
// real registry under Wine, the stand-in's natively). A test seeds the keys
// and values it starts from through its RegistrySeed (RegistrySeed.h), which
// is built on these and puts them back.
#ifndef CORLOG_TESTS_SUPPORT_REGISTRYVALUES_H
#define CORLOG_TESTS_SUPPORT_REGISTRYVALUES_H

#include <cstdint>
#include <string>
#include <vector>

#include "winapi/WinApi.h"

namespace testing_support {

// Raw access through the platform calls, independent of the library's classes.
// Creates a key with its missing parents.
bool CreateKey(HKEY root, const std::string& path);
// Sets a value of any type from its bytes, creating the key.
bool SetRaw(HKEY root, const std::string& path, const char* name, DWORD type, const std::string& bytes);
// The type and bytes of a value.
bool GetRaw(HKEY root, const std::string& path, const char* name, DWORD* type, std::string* bytes);
// The four bytes of a REG_DWORD, low byte first.
std::string Dword(uint32_t n);

// True when the key exists and can be opened for reading.
bool KeyExists(HKEY root, const std::string& path);

// The names of a key's subkeys, in the order the registry enumerates them.
std::vector<std::string> SubkeyNames(HKEY root, const std::string& path);

// Deletes a key with everything below it, depth first (RegDeleteKeyA refuses
// a key that still has subkeys). True when the key is gone or was never there.
bool DeleteKeyTree(HKEY root, const std::string& path);

}  // namespace testing_support

#endif  // CORLOG_TESTS_SUPPORT_REGISTRYVALUES_H
