/*
 * Answers whether a recorded item is present by mapping its kind to an item type, and the type to
 * a file attribute query or a registry lookup. The kind given to Exists must be a valid index into
 * kItemKinds; Checks tells that, and whether the type can be looked up at all.
 */
#include "corlog/ItemCheck.h"

#include "common/CStdString.h"
#include "corlog/LogModel.h"
#include "winapi/WinApi.h"

namespace {

struct Root {
  const char* longName;
  const char* shortName;
  HKEY key;
};

const Root kRoots[] = {
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},   {"HKEY_USERS", "HKU", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
};

}  // namespace

// The range test comes first, so an out-of-range kind is answered false without indexing the
// table.
bool ItemCheck::Checks(size_t kind) { return kind < kItemKindCount && kItemKinds[kind].type <= 6; }

bool ItemCheck::Exists(size_t kind, const std::string& item) {
  switch (kItemKinds[kind].type) {
    case 1:  // file
    case 5:  // Start-menu link
      return FileExists(item, false);
    case 2:  // directory
    case 6:  // Start-menu folder
      return FileExists(item, true);
    case 3:
      return RegistryExists(item, false);
    case 4:
      return RegistryExists(item, true);
    // Other types have nothing to look up and count as present.
    default:
      return true;
  }
}

bool ItemCheck::FileExists(const std::string& path, bool directory) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == directory;
}

bool ItemCheck::RegistryRoot(const std::string& path, HKEY* root, std::string* shortName, std::string* rest) {
  const size_t slash = path.find('\\');
  // Without a backslash, slash is npos and substr takes the whole path as the root name.
  const CStdString rootName = path.substr(0, slash);
  for (const Root& r : kRoots) {
    if (!rootName.EqualsNoCase(r.longName) && !rootName.EqualsNoCase(r.shortName)) continue;
    *root = r.key;
    *shortName = r.shortName;
    *rest = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    return true;
  }
  return false;
}

bool ItemCheck::RegistryExists(const std::string& path, bool wholeKey) {
  HKEY root = nullptr;
  std::string rootName;
  std::string rest;
  if (!RegistryRoot(path, &root, &rootName, &rest)) return false;
  std::string valueName;
  // For the entry HKLM\Software\App\Ver this opens Software\App and asks for the value Ver; as a
  // whole key, Software\App\Ver itself is opened.
  if (!wholeKey) {
    const size_t last = rest.rfind('\\');
    valueName = last == std::string::npos ? rest : rest.substr(last + 1);
    rest = last == std::string::npos ? std::string() : rest.substr(0, last);
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(root, rest.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  bool exists = true;
  if (!wholeKey)
    exists = RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return exists;
}
