#include "corlog/ItemSafety.h"

#include <cctype>
#include <cstring>

#include "common/CStdString.h"
#include "corlog/ItemCheck.h"
#include "system/Registry.h"
#include "winapi/WinApi.h"

namespace {

const char kProtected[] = "a protected place";

ItemSafety::Verdict Refused(const char* reason, const std::string& detail) {
  ItemSafety::Verdict verdict;
  verdict.allowed = false;
  verdict.reason = reason;
  verdict.detail = detail;
  return verdict;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> steps;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\\', start);
    if (end == std::string::npos) end = text.size();
    steps.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return steps;
}

std::string Folded(const std::string& text) { return CStdString(text).Folded(); }

// "PROGRA~1": Windows may resolve it to any long name, a protected one included.
bool IsShortAlias(const std::string& step) {
  const size_t tilde = step.find('~');
  return tilde != std::string::npos && tilde + 1 < step.size() &&
         std::isdigit(static_cast<unsigned char>(step[tilde + 1])) != 0;
}

// Folders that are the system's on any drive, by their name below the root.
const char* const kTopFolders[] = {"Windows", "Program Files", "Program Files (x86)", "ProgramData",
                                   "Users",   "Documents and Settings"};

// The keys below "Software\Microsoft\Windows\CurrentVersion" that hold the
// entries of every program.
const char* const kCurrentVersionKeys[] = {"Run",        "RunOnce",  "RunOnceEx", "RunServices", "RunServicesOnce",
                                           "SharedDLLs", "Uninstall", "App Paths", "Explorer",    "Policies",
                                           "Installer",  "Shell Extensions", "Winlogon"};

}  // namespace

ItemSafety::ItemSafety() {
  char buffer[MAX_PATH + 1] = {};
  UINT length = GetWindowsDirectoryA(buffer, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    const std::string windows(buffer, length);
    AddPlace(windows);
    AddPlace(windows + "\\System");
    AddPlace(windows + "\\SysWOW64");
    AddPlace(windows + "\\Sysnative");
  }
  length = GetSystemDirectoryA(buffer, MAX_PATH);
  if (length > 0 && length < MAX_PATH) AddPlace(std::string(buffer, length));
  Registry registry;
  for (const char* name : {"ProgramFilesDir", "ProgramFilesDir (x86)", "ProgramW6432Dir", "CommonFilesDir",
                           "CommonFilesDir (x86)", "CommonW6432Dir"})
    AddPlace(registry.ReadValueString("HKLM", "Software\\Microsoft\\Windows\\CurrentVersion", name));
  // Every shell folder of the machine and of the user: Start menu, its
  // Programs folder, desktops, application data...
  for (const char* root : {"HKLM", "HKCU"}) {
    RegKey key = registry.openKey(root, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                  KEY_READ);
    if (!key) continue;
    for (DWORD index = 0;; ++index) {
      char name[256] = {};
      DWORD size = sizeof(name);
      BYTE data[MAX_PATH + 1] = {};
      DWORD dataSize = MAX_PATH;
      DWORD type = 0;
      const LSTATUS rc = RegEnumValueA(key.Get(), index, name, &size, nullptr, &type, data, &dataSize);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc != ERROR_SUCCESS) continue;
      const char* text = reinterpret_cast<const char*>(data);
      if (type == REG_SZ) AddPlace(std::string(text, strnlen(text, dataSize)));
    }
  }
  for (const char* name : {"ProfilesDirectory", "ProgramData", "Public", "Default"})
    AddPlace(registry.ReadValueString("HKLM", "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", name));
}

void ItemSafety::AddPlace(const std::string& path) {
  if (path.empty() || path.find('%') != std::string::npos) return;
  Verdict ignored;
  const std::string plain = PlainPath(path, &ignored);
  if (!plain.empty()) places_.push_back(Folded(plain));
}

std::string ItemSafety::PlainPath(const std::string& item, Verdict* verdict) {
  std::string path = item;
  for (char& c : path)
    if (c == '/') c = '\\';
  std::string prefix;
  std::string rest;
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    const std::vector<std::string> parts = Split(path.substr(2));
    if (parts.size() < 2 || parts[0].empty() || parts[1].empty() || parts[0] == "?" || parts[0] == ".") {
      *verdict = Refused("notAbsolute", "not an absolute path");
      return std::string();
    }
    prefix = "\\\\" + parts[0] + "\\" + parts[1];
    for (size_t i = 2; i < parts.size(); ++i) rest += (i == 2 ? "" : "\\") + parts[i];
  } else if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 && path[1] == ':' &&
             path[2] == '\\') {
    prefix = path.substr(0, 2);
    rest = path.substr(3);
  } else {
    *verdict = Refused("notAbsolute", "not an absolute path");
    return std::string();
  }
  std::string plain = prefix;
  for (const std::string& step : Split(rest)) {
    if (step.empty()) continue;  // "a\\b" and a trailing "\" name the same as "a\b"
    if (step == "." || step == "..") {
      *verdict = Refused("pathStep", "holds a \"" + step + "\" step");
      return std::string();
    }
    if (step.back() == '.' || step.back() == ' ' || step.find_first_of(":*?\"<>|") != std::string::npos) {
      *verdict = Refused("badName", "holds a name that Windows would read as another");
      return std::string();
    }
    if (IsShortAlias(step)) {
      *verdict = Refused("shortName", "holds a short (8.3) name, which may stand for a protected place");
      return std::string();
    }
    plain += "\\" + step;
  }
  return plain;
}

ItemSafety::Verdict ItemSafety::Check(int32_t type, const std::string& item) const {
  switch (type) {
    case 1:
    case 2:
    case 5:
    case 6:
      return CheckPath(item);
    case 3:
      return CheckRegistry(item, false);
    case 4:
      return CheckRegistry(item, true);
    default:
      return Verdict();
  }
}

ItemSafety::Verdict ItemSafety::CheckPath(const std::string& item) const {
  Verdict verdict;
  const std::string plain = PlainPath(item, &verdict);
  if (plain.empty()) return verdict;
  const std::string folded = Folded(plain);
  // A drive or share root, or a system folder by its name on any drive.
  const std::vector<std::string> steps = Split(folded);
  const size_t rootSteps = folded.compare(0, 2, "\\\\") == 0 ? 4 : 1;
  if (steps.size() <= rootSteps) return Refused("protected", kProtected);
  if (rootSteps == 1) {
    for (const char* top : kTopFolders)
      if (steps.size() == 2 && steps[1] == Folded(top)) return Refused("protected", kProtected);
    // Each profile root: "X:\Users\NAME" (and the older "Documents and Settings").
    if (steps.size() == 3 && (steps[1] == "users" || steps[1] == "documents and settings"))
      return Refused("protected", kProtected);
  }
  // The places themselves and every folder above them.
  for (const std::string& place : places_) {
    if (place == folded) return Refused("protected", kProtected);
    if (place.size() > folded.size() && place.compare(0, folded.size(), folded) == 0 && place[folded.size()] == '\\')
      return Refused("protected", kProtected);
  }
  return verdict;
}

ItemSafety::Verdict ItemSafety::CheckRegistry(const std::string& item, bool wholeKey) {
  HKEY root = nullptr;
  std::string rootName;
  std::string rest;
  if (!ItemCheck::RegistryRoot(item, &root, &rootName, &rest))
    return Refused("notRegistryPath", "not a registry path starting with a root (HKEY_LOCAL_MACHINE, HKLM...)");
  std::vector<std::string> steps = rest.empty() ? std::vector<std::string>() : Split(rest);
  for (const std::string& step : steps)
    if (step.empty()) return Refused("badName", "holds an empty step");
  if (!wholeKey && !steps.empty()) steps.pop_back();  // the value's name
  std::vector<std::string> key;
  for (const std::string& step : steps) key.push_back(Folded(step));
  // Keys that are roots under other names: the 32-bit view of Software, the
  // class registrations, each user's hive, the current control set.
  std::string name = rootName;
  if (name == "HKLM" && key.size() >= 2 && key[0] == "software" && key[1] == "wow6432node")
    key.erase(key.begin() + 1);
  if ((name == "HKLM" || name == "HKCU") && key.size() >= 2 && key[0] == "software" && key[1] == "classes") {
    key.erase(key.begin(), key.begin() + 2);
    name = "HKCR";
  }
  if (name == "HKU" && !key.empty()) {
    key.erase(key.begin());
    name = "HKCU";
  }
  if (key.size() <= 1) return Refused("protected", kProtected);
  // The current control set and its direct keys (Services, Control, Enum).
  if (name == "HKLM" && key[0] == "system" && key.size() <= 3) return Refused("protected", kProtected);
  if (!wholeKey) return Verdict();
  // The keys that hold every program's entries, and every key above them.
  const std::vector<std::string> currentVersion = Split(Folded("software\\microsoft\\windows\\currentversion"));
  for (const std::vector<std::string>& base :
       {currentVersion, Split(Folded("software\\microsoft\\windows nt\\currentversion"))}) {
    bool prefix = key.size() <= base.size();
    for (size_t i = 0; prefix && i < key.size(); ++i) prefix = key[i] == base[i];
    if (prefix) return Refused("protected", kProtected);
    bool below = key.size() == base.size() + 1;
    for (size_t i = 0; below && i < base.size(); ++i) below = key[i] == base[i];
    if (below)
      for (const char* own : kCurrentVersionKeys)
        if (key.back() == Folded(own)) return Refused("protected", kProtected);
  }
  return Verdict();
}
