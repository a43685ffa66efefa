#include "support/RegistryValues.h"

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
  return ok;
}

}  // namespace testing_support
