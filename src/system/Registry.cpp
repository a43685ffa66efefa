#include "system/Registry.h"

#include <cstdlib>
#include <cstring>

#include "diag/DebugLog.h"

namespace {

// How often ReadValue asks again when the value grows between its queries.
const int kReadAttempts = 4;

// Closes a key handle when the scope ends.
class KeyGuard {
 public:
  explicit KeyGuard(HKEY key, bool owned = true) : key_(key), owned_(owned) {}
  ~KeyGuard() {
    if (key_ != nullptr && owned_) RegCloseKey(key_);
  }
  KeyGuard(const KeyGuard&) = delete;
  KeyGuard& operator=(const KeyGuard&) = delete;

 private:
  HKEY key_;
  bool owned_;
};

}  // namespace

Registry::Registry() : hklm_(nullptr), hku_(nullptr) {}

Registry::Registry(const CStdString& computer) : computer_(computer), hklm_(nullptr), hku_(nullptr) {}

Registry::~Registry() {
  if (hklm_ != nullptr) RegCloseKey(hklm_);
  if (hku_ != nullptr) RegCloseKey(hku_);
}

HKEY Registry::getRemoteKey(HKEY predefined) {
  HKEY key = nullptr;
  LSTATUS rc = RegConnectRegistryA(computer_.empty() ? nullptr : computer_.c_str(), predefined, &key);
  if (rc != ERROR_SUCCESS) {
    DebugLog::Message() << "Registry::getRemoteKey: could not access computer " << computer_
                        << " (error " << rc << ")" << std::endl;
    return nullptr;
  }
  return key;
}

HKEY Registry::getRootKey(const CStdString& rootName, bool* closeRoot) {
  if (closeRoot != nullptr) *closeRoot = false;
  if (rootName.EqualsNoCase("HKLM")) {
    if (hklm_ == nullptr) hklm_ = getRemoteKey(HKEY_LOCAL_MACHINE);
    return hklm_;
  }
  if (rootName.EqualsNoCase("HKCU")) return computer_.empty() ? HKEY_CURRENT_USER : nullptr;
  if (rootName.EqualsNoCase("HKU")) {
    if (hku_ == nullptr) hku_ = getRemoteKey(HKEY_USERS);
    return hku_;
  }
  if (rootName.EqualsNoCase("HKCR")) {
    // The machine-wide class registrations, opened for this one operation.
    if (hklm_ == nullptr) hklm_ = getRemoteKey(HKEY_LOCAL_MACHINE);
    if (hklm_ == nullptr) return nullptr;
    HKEY classes = nullptr;
    if (RegOpenKeyA(hklm_, "Software\\Classes", &classes) != ERROR_SUCCESS) return nullptr;
    if (closeRoot != nullptr) {
      *closeRoot = true;
    }
    return classes;
  }
  if (rootName.EqualsNoCase("HKCC")) return computer_.empty() ? HKEY_CURRENT_CONFIG : nullptr;
  DebugLog::Message() << "Registry::getRootKey: invalid root key " << rootName << std::endl;
  return nullptr;
}

HKEY Registry::openKey(const CStdString& rootName, const CStdString& path, REGSAM access) {
  bool closeRoot = false;
  HKEY root = getRootKey(rootName, &closeRoot);
  if (root == nullptr) return nullptr;
  KeyGuard rootGuard(root, closeRoot);

  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExA(root, path.c_str(), 0, access, &key);
  if (rc == ERROR_SUCCESS) return key;
  if (rc != ERROR_FILE_NOT_FOUND)
    DebugLog::Message() << "Registry::openKey: could not open key " << path << " (error code " << rc
                        << ")" << std::endl;
  return nullptr;
}

bool Registry::ReadValue(const CStdString& rootName, const CStdString& path, const CStdString& name,
                         RegistryValue& value) {
  HKEY key = openKey(rootName, path, KEY_READ);
  if (key == nullptr) return false;
  KeyGuard keyGuard(key);

  DWORD size = 0;
  RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size);
  if (size == 0) return false;

  // Each query is told the size of the buffer it gets; when the value grew in
  // the meantime the answer is ERROR_MORE_DATA with the new size, and the read
  // is tried again with a buffer of that size.
  std::vector<BYTE> data;
  DWORD type = REG_NONE;
  LSTATUS rc = ERROR_MORE_DATA;
  for (int attempt = 0; attempt < kReadAttempts && rc == ERROR_MORE_DATA; ++attempt) {
    data.assign(size, 0);
    DWORD got = size;
    rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &got);
    if (rc == ERROR_SUCCESS) {
      data.resize(got < size ? got : size);  // never past what was returned
    } else if (rc == ERROR_MORE_DATA) {
      if (got <= size) break;  // no usable size: give up rather than loop
      size = got;
    }
  }
  if (rc != ERROR_SUCCESS) {
    DebugLog::Message() << "Registry::ReadValue: could not query value " << name << " (return code "
                        << rc << ")" << std::endl;
    return false;
  }

  const char* bytes = reinterpret_cast<const char*>(data.data());
  const size_t length = data.size();
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      value.text = CStdString(bytes, strnlen(bytes, length));
      value.type = type == REG_SZ ? RegistryValue::TypeString : RegistryValue::TypeExpandString;
      return true;
    case REG_DWORD: {
      // Low byte first; a shorter value reads as if padded with zeros.
      uint32_t number = 0;
      for (size_t i = 0; i < 4 && i < length; ++i)
        number |= static_cast<uint32_t>(data[i]) << (8 * i);
      value.number = number;
      value.type = RegistryValue::TypeNumber;
      return true;
    }
    case REG_MULTI_SZ: {
      value.strings.clear();
      size_t pos = 0;
      while (pos < length) {
        size_t part = strnlen(bytes + pos, length - pos);
        if (part == 0) break;
        value.strings.push_back(CStdString(bytes + pos, part));
        pos += part + 1;
      }
      value.type = RegistryValue::TypeMultiString;
      return true;
    }
    default:
      value.type = RegistryValue::TypeNone;
      DebugLog::Message() << "Registry::ReadValue: registry entry " << name
                          << " had unsupported data type " << type << std::endl;
      return false;
  }
}

CStdString Registry::ReadValueString(const CStdString& rootName, const CStdString& path,
                                     const CStdString& name) {
  RegistryValue value;
  if (!ReadValue(rootName, path, name, value)) return CStdString();
  switch (value.type) {
    case RegistryValue::TypeNumber:
      return CStdString::Format("%d", static_cast<int>(value.number));
    case RegistryValue::TypeString:
    case RegistryValue::TypeExpandString:
      return value.text;
    default:
      return CStdString();
  }
}

bool Registry::WriteValue(const CStdString& rootName, const CStdString& path, const CStdString& name,
                          const RegistryValue& value) {
  HKEY key = openKey(rootName, path, KEY_ALL_ACCESS);
  if (key == nullptr) return false;
  KeyGuard keyGuard(key);

  std::vector<BYTE> data;
  DWORD type = REG_NONE;
  switch (value.type) {
    case RegistryValue::TypeNumber:
      type = REG_DWORD;
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<BYTE>((value.number >> (8 * i)) & 0xFF));
      break;
    case RegistryValue::TypeString:
    case RegistryValue::TypeExpandString:
      type = value.type == RegistryValue::TypeString ? REG_SZ : REG_EXPAND_SZ;
      data.assign(value.text.begin(), value.text.end());
      data.push_back(0);
      break;
    case RegistryValue::TypeBinary: {
      type = REG_BINARY;
      CStdString hex = value.text;
      if (hex.size() % 2 != 0) hex += '0';
      for (size_t i = 0; i < hex.size(); i += 2) {
        char pair[3] = {hex[i], hex[i + 1], '\0'};
        data.push_back(static_cast<BYTE>(std::strtol(pair, nullptr, 16)));
      }
      break;
    }
    case RegistryValue::TypeMultiString:
      DebugLog::Message() << "Registry::WriteValue: unsupported registry type Reg_Multi_String"
                          << std::endl;
      return false;
    default:
      DebugLog::Message() << "Registry::WriteValue: unsupported registry type " << value.type
                          << std::endl;
      return false;
  }

  LSTATUS rc = RegSetValueExA(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  if (rc != ERROR_SUCCESS) {
    DebugLog::Message() << "Registry::WriteValue: RegSetValueEx returned with code " << rc << std::endl;
    return false;
  }
  return true;
}

bool Registry::KeyExists(const CStdString& rootName, const CStdString& path) {
  HKEY key = openKey(rootName, path, KEY_READ);
  if (key == nullptr) return false;
  RegCloseKey(key);
  return true;
}

bool Registry::IsKeyEmpty(const CStdString& rootName, const CStdString& path) {
  HKEY key = openKey(rootName, path, KEY_READ);
  if (key == nullptr) return false;
  KeyGuard keyGuard(key);

  DWORD subkeys = 0;
  DWORD values = 0;
  if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  if (subkeys != 0) return false;
  if (values == 0) return true;
  // One value that is the default value still counts as empty.
  return values == 1 &&
         RegQueryValueExA(key, "", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool Registry::DeleteEmptyKey(const CStdString& rootName, const CStdString& path, bool climb) {
  bool closeRoot = false;
  HKEY root = getRootKey(rootName, &closeRoot);
  if (root == nullptr) return false;
  KeyGuard rootGuard(root, closeRoot);

  bool deleted = false;
  CStdString current = path;
  while (!current.empty()) {
    if (!IsKeyEmpty(rootName, current)) break;
    LSTATUS rc = RegDeleteKeyA(root, current.c_str());
    if (rc != ERROR_SUCCESS) {
      DebugLog::Message() << "Registry::DeleteEmptyKey: RegDeleteKey returned " << rc << std::endl;
      break;
    }
    deleted = true;
    if (!climb) break;
    size_t slash = current.rfind('\\');
    if (slash == CStdString::npos || slash == 0) break;
    current.erase(slash);
  }
  return deleted;
}

void Registry::DeleteKey(const CStdString& rootName, const CStdString& path) {
  cleanHelper(rootName, path, true);
}

void Registry::cleanHelper(const CStdString& rootName, const CStdString& path, bool deleteKeys) {
  // An empty path would name the root itself: never walk or delete a whole root.
  if (path.empty()) return;

  HKEY key = openKey(rootName, path, KEY_ALL_ACCESS);
  if (key == nullptr) return;
  {
    KeyGuard keyGuard(key);
    DWORD subkeys = 0;
    DWORD longest = 0;
    LSTATUS rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &longest, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) {
      DebugLog::Message() << "Registry::cleanHelper: could not open " << rootName << "\\" << path
                          << " (error " << rc << ")" << std::endl;
    } else {
      // From the last index down, so that deleting a subkey does not move the
      // ones still to come.
      std::vector<char> name(longest + 2, '\0');
      for (DWORD index = subkeys; index-- > 0;) {
        DWORD size = static_cast<DWORD>(name.size());
        rc = RegEnumKeyExA(key, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) {
          DebugLog::Message() << "Registry::cleanHelper: could not enumerate on key " << rootName
                              << "\\" << path << " (error " << rc << ")" << std::endl;
          break;
        }
        cleanHelper(rootName, CStdString::Format("%s\\%s", path.c_str(), name.data()), deleteKeys);
      }
    }
  }

  if (!deleteKeys) {
    DeleteEmptyKey(rootName, path, false);
    return;
  }
  bool closeRoot = false;
  HKEY root = getRootKey(rootName, &closeRoot);
  if (root == nullptr) return;
  KeyGuard rootGuard(root, closeRoot);
  LSTATUS rc = RegDeleteKeyA(root, path.c_str());
  if (rc != ERROR_SUCCESS)
    DebugLog::Message() << "Registry::cleanHelper: RegDeleteKey of " << rootName << "\\" << path
                        << " failed (error " << rc << ")" << std::endl;
}
