#include "support/RegistryValues.h"

#include "system/OSInfo.h"

namespace testing_support {

bool SetMachineText(const std::string& path, const std::string& name, const char* text) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  bool ok = true;
  if (text != nullptr) {
    ok = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>(std::string(text).size() + 1)) == ERROR_SUCCESS;
  } else {
    RegDeleteValueA(key, name.c_str());
  }
  RegCloseKey(key);
  // The library keeps the system it detected; a changed system must be seen.
  OSInfo::ForgetDetected();
  return ok;
}

bool KeyExists(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

std::vector<std::string> SubkeyNames(HKEY root, const std::string& path) {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  char name[1024];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof(name);
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  RegCloseKey(key);
  return names;
}

bool DeleteKeyTree(HKEY root, const std::string& path) {
  if (!KeyExists(root, path)) return true;
  bool deleted = true;
  for (const std::string& child : SubkeyNames(root, path))
    deleted = DeleteKeyTree(root, path + "\\" + child) && deleted;
  return RegDeleteKeyA(root, path.c_str()) == ERROR_SUCCESS && deleted;
}

}  // namespace testing_support
