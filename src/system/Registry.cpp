#include "system/Registry.h"

#include <cstdlib>
#include <cstring>

#include "diag/DebugLog.h"

namespace {

// How often ReadValue asks again when the value grows between its queries.
const int kReadAttempts = 4;

// The type and data of a value. Each query is told the size of the buffer it
// gets; when the value grew in the meantime the answer is ERROR_MORE_DATA with
// the new size, and the read is tried again with a buffer of that size. False
// for a value that is missing or empty (silently) or cannot be queried (with a
// line).
bool QueryValue(HKEY key, const CStdString& name, DWORD* type, std::vector<BYTE>* data) {
  DWORD size = 0;
  // Asks for the size alone. The return code is not needed: a missing value leaves size at 0, just
  // as an empty one does.
  RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size);
  if (size == 0) return false;

  LSTATUS rc = ERROR_MORE_DATA;
  for (int attempt = 0; attempt < kReadAttempts && rc == ERROR_MORE_DATA; ++attempt) {
    data->assign(size, 0);
    // The call overwrites its size argument, so the buffer's own size is kept apart for the
    // comparisons below. If a value grows from 10 to 24 bytes, got comes back as 24 and the next
    // round uses a buffer of 24.
    DWORD got = size;
    rc = RegQueryValueExA(key, name.c_str(), nullptr, type, data->data(), &got);
    if (rc == ERROR_SUCCESS) {
      data->resize(got < size ? got : size);  // never past what was returned
    } else if (rc == ERROR_MORE_DATA) {
      // Leaves rc at ERROR_MORE_DATA, so the check after the loop reports the failure, as it does
      // when the attempts run out.
      if (got <= size) break;  // no usable size: give up rather than loop
      size = got;
    }
  }
  if (rc != ERROR_SUCCESS) {
    DebugLog::Message() << "Registry::ReadValue: could not query value " << name << " (return code "
                        << rc << ")" << std::endl;
    return false;
  }
  return true;
}

// The value record of the data of one value, for the types the library reads.
bool DecodeValue(const CStdString& name, DWORD type, const std::vector<BYTE>& data, RegistryValue& value) {
  const char* bytes = reinterpret_cast<const char*>(data.data());
  const size_t length = data.size();
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      // The registry does not guarantee a closing zero, so the search for one is bounded by the
      // data length.
      value.text = CStdString(bytes, strnlen(bytes, length));
      value.type = type == REG_SZ ? RegistryValue::TypeString : RegistryValue::TypeExpandString;
      return true;
    case REG_DWORD: {
      // Low byte first; a shorter value reads as if padded with zeros.
      uint32_t number = 0;
      // The bytes 02 01 give 0x0102, which is 258; bytes after the fourth are ignored.
      for (size_t i = 0; i < 4 && i < length; ++i)
        number |= static_cast<uint32_t>(data[i]) << (8 * i);
      value.number = number;
      value.type = RegistryValue::TypeNumber;
      return true;
    }
    case REG_MULTI_SZ: {
      value.strings.clear();
      size_t pos = 0;
      // The data "a", 0, "bc", 0, 0 gives "a" at 0 and "bc" at 2, then stops at the empty part at
      // 5. Data without the final zero ends at the length test instead.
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

}  // namespace

Registry::Registry() = default;

Registry::Registry(const CStdString& computer) : computer_(computer) {}

// The kept root connections are closed here by their RegKey members, so no borrowed root may be
// used after this.
Registry::~Registry() = default;

RegKey Registry::getRemoteKey(HKEY predefined) {
  RegKey key;
  // A null computer name connects to the local registry, so both constructors share this path.
  LSTATUS rc = RegConnectRegistryA(computer_.empty() ? nullptr : computer_.c_str(), predefined, key.Receive());
  if (rc != ERROR_SUCCESS) {
    DebugLog::Message() << "Registry::getRemoteKey: could not access computer " << computer_
                        << " (error " << rc << ")" << std::endl;
    return RegKey();
  }
  return key;
}

RegKey Registry::getRootKey(const CStdString& rootName) {
  if (rootName.EqualsNoCase("HKLM")) {
    // A failed connection leaves the member empty, so the next call tries again instead of
    // remembering the failure.
    if (!hklm_) hklm_ = getRemoteKey(HKEY_LOCAL_MACHINE);
    return hklm_.Borrow();
  }
  // The predefined handle means the current user of this computer, so for a named computer the
  // result is an empty key. It is marked as not owned because nobody opened it.
  if (rootName.EqualsNoCase("HKCU")) return RegKey(computer_.empty() ? HKEY_CURRENT_USER : nullptr, false);
  if (rootName.EqualsNoCase("HKU")) {
    if (!hku_) hku_ = getRemoteKey(HKEY_USERS);
    return hku_.Borrow();
  }
  if (rootName.EqualsNoCase("HKCR")) {
    // The machine-wide class registrations, opened for this one operation.
    if (!hklm_) hklm_ = getRemoteKey(HKEY_LOCAL_MACHINE);
    if (!hklm_) return RegKey();
    RegKey classes;
    if (RegOpenKeyA(hklm_.Get(), "Software\\Classes", classes.Receive()) != ERROR_SUCCESS) return RegKey();
    // Unlike the other roots this one is owned by the caller and closes at the end of the caller's
    // scope.
    return classes;
  }
  if (rootName.EqualsNoCase("HKCC")) return RegKey(computer_.empty() ? HKEY_CURRENT_CONFIG : nullptr, false);
  DebugLog::Message() << "Registry::getRootKey: invalid root key " << rootName << std::endl;
  return RegKey();
}

RegKey Registry::openKey(const CStdString& rootName, const CStdString& path, REGSAM access) {
  // Must stay alive until the open below is done; an owned root may close afterwards, since the
  // opened key has a handle of its own.
  RegKey root = getRootKey(rootName);
  if (!root) return RegKey();
  RegKey key;
  LSTATUS rc = RegOpenKeyExA(root.Get(), path.c_str(), 0, access, key.Receive());
  if (rc == ERROR_SUCCESS) return key;
  // A missing key is an ordinary answer, for instance to KeyExists(), and is not logged.
  if (rc != ERROR_FILE_NOT_FOUND)
    DebugLog::Message() << "Registry::openKey: could not open key " << path << " (error code " << rc
                        << ")" << std::endl;
  return RegKey();
}

bool Registry::ReadValue(const CStdString& rootName, const CStdString& path, const CStdString& name,
                         RegistryValue& value) {
  RegKey key = openKey(rootName, path, KEY_READ);
  if (!key) return false;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  if (!QueryValue(key.Get(), name, &type, &data)) return false;
  return DecodeValue(name, type, data, value);
}

CStdString Registry::ReadValueString(const CStdString& rootName, const CStdString& path,
                                     const CStdString& name) {
  RegistryValue value;
  if (!ReadValue(rootName, path, name, value)) return CStdString();
  switch (value.type) {
    case RegistryValue::TypeNumber:
      // Printed as signed, so 0xFFFFFFFF reads as "-1".
      return CStdString::Format("%d", static_cast<int>(value.number));
    case RegistryValue::TypeString:
    case RegistryValue::TypeExpandString:
      return value.text;
    default:
      // A list of strings has no single text form and reads as empty, the same answer as for a
      // missing value.
      return CStdString();
  }
}

bool Registry::WriteValue(const CStdString& rootName, const CStdString& path, const CStdString& name,
                          const RegistryValue& value) {
  // Opens without creating: the key must already exist or the write fails.
  RegKey key = openKey(rootName, path, KEY_ALL_ACCESS);
  if (!key) return false;

  std::vector<BYTE> data;
  DWORD type = REG_NONE;
  switch (value.type) {
    case RegistryValue::TypeNumber:
      type = REG_DWORD;
      // Low byte first, the order DecodeValue reads: 258 is stored as 02 01 00 00.
      for (int i = 0; i < 4; ++i) data.push_back(static_cast<BYTE>((value.number >> (8 * i)) & 0xFF));
      break;
    case RegistryValue::TypeString:
    case RegistryValue::TypeExpandString:
      type = value.type == RegistryValue::TypeString ? REG_SZ : REG_EXPAND_SZ;
      data.assign(value.text.begin(), value.text.end());
      // The closing zero belongs to the stored data and is counted in the size passed on.
      data.push_back(0);
      break;
    case RegistryValue::TypeBinary: {
      type = REG_BINARY;
      CStdString hex = value.text;
      // An odd digit count is filled up at the end, so "ABC" becomes "ABC0" and is stored as the
      // bytes AB C0.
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

  LSTATUS rc = RegSetValueExA(key.Get(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  if (rc != ERROR_SUCCESS) {
    DebugLog::Message() << "Registry::WriteValue: RegSetValueEx returned with code " << rc << std::endl;
    return false;
  }
  return true;
}

bool Registry::KeyExists(const CStdString& rootName, const CStdString& path) {
  // The opened key is a temporary that closes at once. A key that exists but cannot be opened for
  // reading also gives false.
  return static_cast<bool>(openKey(rootName, path, KEY_READ));
}

bool Registry::IsKeyEmpty(const CStdString& rootName, const CStdString& path) {
  RegKey key = openKey(rootName, path, KEY_READ);
  // A key that cannot be opened does not count as empty, which makes DeleteEmptyKey stop there.
  if (!key) return false;

  DWORD subkeys = 0;
  DWORD values = 0;
  if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  if (subkeys != 0) return false;
  if (values == 0) return true;
  // One value that is the default value still counts as empty.
  return values == 1 &&
         RegQueryValueExA(key.Get(), "", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool Registry::DeleteEmptyKey(const CStdString& rootName, const CStdString& path, bool climb) {
  RegKey root = getRootKey(rootName);
  if (!root) return false;

  bool deleted = false;
  CStdString current = path;
  while (!current.empty()) {
    // Tested afresh at each level, since a parent may have become empty through the deletion just
    // made.
    if (!IsKeyEmpty(rootName, current)) break;
    LSTATUS rc = RegDeleteKeyA(root.Get(), current.c_str());
    if (rc != ERROR_SUCCESS) {
      DebugLog::Message() << "Registry::DeleteEmptyKey: RegDeleteKey returned " << rc << std::endl;
      break;
    }
    deleted = true;
    if (!climb) break;
    size_t slash = current.rfind('\\');
    if (slash == CStdString::npos || slash == 0) break;
    // With climb set, "Software\A\B" is followed by "Software\A" and then "Software", until one is
    // not empty or cannot be deleted. The result stays true once a key has been deleted, even if a
    // later level fails.
    current.erase(slash);
  }
  return deleted;
}

LSTATUS Registry::DeleteKey(const CStdString& rootName, const CStdString& path) {
  return cleanHelper(rootName, path, true);
}

LSTATUS Registry::cleanHelper(const CStdString& rootName, const CStdString& path, bool deleteKeys) {
  // An empty path would name the root itself: never walk or delete a whole root.
  if (path.empty()) return ERROR_INVALID_PARAMETER;

  RegKey root = getRootKey(rootName);
  if (!root) return ERROR_INVALID_HANDLE;
  RegKey key;
  LSTATUS rc = RegOpenKeyExA(root.Get(), path.c_str(), 0, KEY_ALL_ACCESS, key.Receive());
  if (rc != ERROR_SUCCESS) {
    if (rc != ERROR_FILE_NOT_FOUND)
      DebugLog::Message() << "Registry::cleanHelper: could not open key " << rootName << "\\" << path
                          << " (error code " << rc << ")" << std::endl;
    return rc;
  }
  LSTATUS first = ERROR_SUCCESS;
  DWORD subkeys = 0;
  DWORD longest = 0;
  rc = RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subkeys, &longest, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr);
  if (rc != ERROR_SUCCESS) {
    DebugLog::Message() << "Registry::cleanHelper: could not open " << rootName << "\\" << path
                        << " (error " << rc << ")" << std::endl;
    first = rc;
  } else {
    // From the last index down, so that deleting a subkey does not move the
    // ones still to come.
    std::vector<char> name(longest + 2, '\0');
    for (DWORD index = subkeys; index-- > 0;) {
      DWORD size = static_cast<DWORD>(name.size());
      rc = RegEnumKeyExA(key.Get(), index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
      if (rc != ERROR_SUCCESS) {
        DebugLog::Message() << "Registry::cleanHelper: could not enumerate on key " << rootName
                            << "\\" << path << " (error " << rc << ")" << std::endl;
        if (first == ERROR_SUCCESS) first = rc;
        break;
      }
      rc = cleanHelper(rootName, CStdString::Format("%s\\%s", path.c_str(), name.data()), deleteKeys);
      if (first == ERROR_SUCCESS && rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) first = rc;
    }
  }
  key.Reset();  // closed before the key itself is tested or deleted

  if (!deleteKeys) {
    DeleteEmptyKey(rootName, path, false);
    return first;
  }
  rc = RegDeleteKeyA(root.Get(), path.c_str());
  if (rc != ERROR_SUCCESS)
    DebugLog::Message() << "Registry::cleanHelper: RegDeleteKey of " << rootName << "\\" << path
                        << " failed (error " << rc << ")" << std::endl;
  return first != ERROR_SUCCESS ? first : rc;
}
