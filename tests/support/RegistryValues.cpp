#include "support/RegistryValues.h"

namespace testing_support {

bool CreateKey(HKEY root, const std::string& path) {
  HKEY key = nullptr;
  // An existing key is simply opened, so creating it twice succeeds.
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

bool SetRaw(HKEY root, const std::string& path, const char* name, DWORD type, const std::string& bytes) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  // No terminator is added: for a REG_SZ value the caller includes the NUL in the bytes.
  LSTATUS rc = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

bool GetRaw(HKEY root, const std::string& path, const char* name, DWORD* type, std::string* bytes) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  LSTATUS rc = RegQueryValueExA(key, name, nullptr, type, nullptr, &size);
  if (rc == ERROR_SUCCESS) {
    // The extra byte keeps data() non-null for an empty value; a null pointer would make the call
    // a mere size query.
    std::vector<BYTE> data(size + 1);
    rc = RegQueryValueExA(key, name, nullptr, type, data.data(), &size);
    bytes->assign(reinterpret_cast<const char*>(data.data()), size);
  }
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

std::string Dword(uint32_t n) {
  std::string bytes(4, '\0');
  // Lowest byte first, as REG_DWORD is stored: 0x0102 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  return bytes;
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
    // The call overwrites size with the length of the name, so it must be reset to the full buffer
    // each round.
    DWORD size = sizeof(name);
    if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.push_back(name);
  }
  RegCloseKey(key);
  return names;
}

// RegDeleteKeyA refuses a key that has subkeys, so the children go first. Their names are
// collected beforehand, because deleting while enumerating would shift the indexes. An absent key
// counts as deleted, and a failed child does not stop the attempts on its siblings.
bool DeleteKeyTree(HKEY root, const std::string& path) {
  if (!KeyExists(root, path)) return true;
  bool deleted = true;
  for (const std::string& child : SubkeyNames(root, path))
    deleted = DeleteKeyTree(root, path + "\\" + child) && deleted;
  return RegDeleteKeyA(root, path.c_str()) == ERROR_SUCCESS && deleted;
}

}  // namespace testing_support
