#include "support/RegistrySeed.h"

#include "support/RegistryValues.h"
#include "system/OSInfo.h"

namespace testing_support {
namespace {

std::string RootName(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) return "HKLM";
  if (root == HKEY_CURRENT_USER) return "HKCU";
  if (root == HKEY_USERS) return "HKU";
  if (root == HKEY_CLASSES_ROOT) return "HKCR";
  return "HKEY";
}

std::string KeyName(HKEY root, const std::string& path) { return RootName(root) + "\\" + path; }

std::string ValueName(HKEY root, const std::string& path, const std::string& name) {
  return KeyName(root, path) + " \"" + name + "\"";
}

::testing::AssertionResult Failed(const char* step, const char* call, LSTATUS rc, const std::string& what) {
  return ::testing::AssertionFailure() << "RegistrySeed::" << step << ": " << call << " " << what
                                       << " failed (error code " << rc << ")";
}

// The first key on the path that is not there (the key itself, or one of its
// parents), or empty when the whole path is there.
std::string FirstMissing(HKEY root, const std::string& path) {
  for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (!KeyExists(root, prefix)) return prefix;
    if (end == std::string::npos) return "";
  }
}

}  // namespace

RegistrySeed::Value RegistrySeed::Text(const std::string& name, const std::string& text) {
  return Value{name, REG_SZ, std::string(text.c_str(), text.size() + 1)};
}

RegistrySeed::Value RegistrySeed::Number(const std::string& name, uint32_t n) {
  return Value{name, REG_DWORD, Dword(n)};
}

RegistrySeed::Undo RegistrySeed::Saved(HKEY root, const std::string& path, const std::string& name) {
  Undo undo{Undo::kValue, root, path, name, false, REG_NONE, ""};
  undo.existed = GetRaw(root, path, name.c_str(), &undo.type, &undo.bytes);
  return undo;
}

::testing::AssertionResult RegistrySeed::Holds(HKEY root, const std::string& path, const std::vector<Value>& values) {
  const std::string made = FirstMissing(root, path);
  HKEY key = nullptr;
  LSTATUS rc = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                               &key, nullptr);
  if (rc != ERROR_SUCCESS) return Failed("Holds", "RegCreateKeyExA", rc, KeyName(root, path));
  // A key the seed made goes whole, with the values set into it.
  if (!made.empty()) undo_.push_back(Undo{Undo::kMadeKey, root, made, "", false, REG_NONE, ""});
  for (const Value& value : values) {
    const Undo saved = Saved(root, path, value.name);
    rc = RegSetValueExA(key, value.name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.bytes.data()),
                        static_cast<DWORD>(value.bytes.size()));
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return Failed("Holds", "RegSetValueExA", rc, ValueName(root, path, value.name));
    }
    if (made.empty()) undo_.push_back(saved);
  }
  RegCloseKey(key);
  OSInfo::ForgetDetected();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult RegistrySeed::HoldsText(HKEY root, const std::string& path, const std::string& name,
                                                   const char* text) {
  if (text == nullptr) return LacksValue(root, path, name);
  return Holds(root, path, {Text(name, text)});
}

::testing::AssertionResult RegistrySeed::LacksValue(HKEY root, const std::string& path, const std::string& name) {
  const Undo saved = Saved(root, path, name);
  if (!saved.existed) return ::testing::AssertionSuccess();
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_SET_VALUE, &key);
  if (rc != ERROR_SUCCESS) return Failed("LacksValue", "RegOpenKeyExA", rc, KeyName(root, path));
  rc = RegDeleteValueA(key, name.c_str());
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return Failed("LacksValue", "RegDeleteValueA", rc, ValueName(root, path, name));
  undo_.push_back(saved);
  OSInfo::ForgetDetected();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult RegistrySeed::LacksKey(HKEY root, const std::string& path) {
  if (!KeyExists(root, path)) return ::testing::AssertionSuccess();
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return Failed("LacksKey", "RegOpenKeyExA", rc, KeyName(root, path));
  DWORD subkeys = 0;
  DWORD values = 0;
  rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                        nullptr, nullptr);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return Failed("LacksKey", "RegQueryInfoKeyA", rc, KeyName(root, path));
  if (subkeys != 0 || values != 0)
    return ::testing::AssertionFailure() << "RegistrySeed::LacksKey: " << KeyName(root, path) << " holds "
                                         << subkeys << " subkeys and " << values
                                         << " values; only an empty key is removed";
  rc = RegDeleteKeyA(root, path.c_str());
  if (rc != ERROR_SUCCESS) return Failed("LacksKey", "RegDeleteKeyA", rc, KeyName(root, path));
  undo_.push_back(Undo{Undo::kRemovedKey, root, path, "", false, REG_NONE, ""});
  OSInfo::ForgetDetected();
  return ::testing::AssertionSuccess();
}

bool RegistrySeed::Undone(const Undo& undo, std::string* failure) {
  switch (undo.kind) {
    case Undo::kMadeKey:
      if (DeleteKeyTree(undo.root, undo.path)) return true;
      *failure = "could not delete " + KeyName(undo.root, undo.path);
      return false;
    case Undo::kRemovedKey:
      if (CreateKey(undo.root, undo.path)) return true;
      *failure = "could not make " + KeyName(undo.root, undo.path) + " again";
      return false;
    case Undo::kValue:
      break;
  }
  if (undo.existed) {
    if (SetRaw(undo.root, undo.path, undo.name.c_str(), undo.type, undo.bytes)) return true;
    *failure = "could not put back " + ValueName(undo.root, undo.path, undo.name);
    return false;
  }
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExA(undo.root, undo.path.c_str(), 0, KEY_SET_VALUE, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return true;  // gone with its key
  if (rc == ERROR_SUCCESS) {
    rc = RegDeleteValueA(key, undo.name.c_str());
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return true;
  }
  *failure = "could not delete " + ValueName(undo.root, undo.path, undo.name) + " (error code " +
             std::to_string(rc) + ")";
  return false;
}

void RegistrySeed::Restore() {
  if (undo_.empty()) return;
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
    std::string failure;
    if (!Undone(*it, &failure)) ADD_FAILURE() << "RegistrySeed::Restore: " << failure;
  }
  undo_.clear();
  OSInfo::ForgetDetected();
}

}  // namespace testing_support
