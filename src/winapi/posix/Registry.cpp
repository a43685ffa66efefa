// The registry calls of the simulated machine over RegistryStore.
//
// A handle names a key by its id in the store of the machine it was opened
// on, with the access it was opened with. Every call loads the store afresh
// (see RegistryStore::Transact), so handles see the changes of other
// processes, and a handle whose key was deleted answers ERROR_KEY_DELETED.
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "winapi/StandIn.h"
#include "winapi/WinApi.h"
#include "winapi/posix/CrashPoints.h"
#include "winapi/posix/FaultInjection.h"
#include "winapi/posix/Machine.h"
#include "winapi/posix/RegistryStore.h"

using standin::detail::EqualNoCase;
using standin::detail::RegistryKeyNode;
using standin::detail::RegistryStore;
using standin::detail::RegistryValueData;

namespace {

// Answers registry calls in stages: Lookup turns a handle into a Target, RegistryStore::Transact
// loads the store of that machine, and Node finds the key in it. OnKey runs these stages for calls
// on an existing key, while OpenOrCreate also walks a subkey path and issues a new handle. Node
// pointers are used only inside the function given to Transact, which is why handles carry a key
// id instead. Calls that create, set or delete pass through CountedCall before they reach the
// store.
const REGSAM kMaximumAllowed = 0x02000000u;
// The limit applies to each component of a path, not to the whole: 255 characters pass and 256 are
// refused.
const size_t kMaxKeyNameLength = 255;

struct OpenHandle {
  std::string hostRoot;  // the machine the key belongs to
  uint64_t id;
  REGSAM access;
  std::string path;  // as it was opened, from its root, for the fault descriptions
};

// The lock covers the map and the counter. The counter only moves forward, so a closed handle does
// not come to name a different key opened afterwards.
struct HandleTable {
  std::mutex lock;
  std::map<uintptr_t, OpenHandle> handles;
  uintptr_t next = 0x10000;
};

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // never destroyed: used at exit
  return *table;
}

// These keys have no entry in the handle table; Lookup, RegCloseKey and RegConnectRegistryA treat
// them apart.
bool IsPredefined(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
         key == HKEY_USERS || key == HKEY_CURRENT_CONFIG;
}

// The key a handle names, from its root as it was opened ("HKLM\\SOFTWARE").
std::string KeyPath(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return "HKCR";
  if (key == HKEY_CURRENT_USER) return "HKCU";
  if (key == HKEY_LOCAL_MACHINE) return "HKLM";
  if (key == HKEY_USERS) return "HKU";
  if (key == HKEY_CURRENT_CONFIG) return "HKCC";
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.handles.find(reinterpret_cast<uintptr_t>(key));
  return it == table.handles.end() ? std::string("(invalid handle)") : it->second.path;
}

// The key below a handle that a subkey path names.
std::string KeyPath(HKEY key, const char* subKey) {
  std::string path = KeyPath(key);
  if (subKey != nullptr && *subKey != '\0') path += std::string("\\") + subKey;
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  return path;
}

// Counts a registry call for fault injection: the error it is to fail with, or 0.
DWORD Injected(const char* call, const std::function<std::string()>& what) {
  return standin::detail::InjectedFault([&] { return std::string(call) + " " + what(); });
}

std::string Quoted(const char* valueName) { return "\"" + std::string(valueName != nullptr ? valueName : "") + "\""; }

// What a handle stands for before the store is loaded.
struct Target {
  std::string hostRoot;
  HKEY predefined = nullptr;  // set for a predefined root
  // Read only when predefined is null.
  uint64_t id = 0;
  REGSAM access = KEY_ALL_ACCESS;
};

// Copies the entry out and lets go of the table's lock before the store is loaded. A handle closed
// by another thread after that point does not disturb the call already running. A null or unknown
// handle gives ERROR_INVALID_HANDLE.
LSTATUS Lookup(HKEY key, Target* target) {
  if (IsPredefined(key)) {
    target->hostRoot = standin::MachineRoot();
    target->predefined = key;
    target->access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.handles.find(reinterpret_cast<uintptr_t>(key));
  if (it == table.handles.end()) return ERROR_INVALID_HANDLE;
  target->hostRoot = it->second.hostRoot;
  target->id = it->second.id;
  target->access = it->second.access;
  return ERROR_SUCCESS;
}

// The key a target names in a loaded store; the error when there is none.
LSTATUS Node(RegistryStore& store, const Target& target, RegistryKeyNode** node) {
  // The two failures differ in meaning: a predefined root that the store lacks is reported as not
  // found, while an id that is gone belongs to a key deleted after it was opened.
  if (target.predefined != nullptr) {
    *node = store.Root(target.predefined);
    return *node != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  }
  *node = store.FindById(target.id);
  return *node != nullptr ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

HKEY NewHandle(const std::string& hostRoot, uint64_t id, REGSAM access, const std::string& path) {
  if ((access & kMaximumAllowed) != 0) access |= KEY_ALL_ACCESS;
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> guard(table.lock);
  uintptr_t value = table.next;
  table.next += 4;
  table.handles[value] = OpenHandle{hostRoot, id, access, path};
  return reinterpret_cast<HKEY>(value);
}

// All needed bits must be present. A handle opened with KEY_READ passes for KEY_QUERY_VALUE but
// not for KEY_SET_VALUE, and a need of 0 always passes.
bool Allows(const Target& target, REGSAM needed) { return (target.access & needed) == needed; }

// Splits a subkey path; a path that starts with a backslash is refused, as
// Windows does. Empty components (a trailing backslash) are skipped.
LSTATUS SplitPath(const char* subKey, std::vector<std::string>* parts) {
  parts->clear();
  // No path is a success with no parts, which the callers take to mean the key itself.
  if (subKey == nullptr || *subKey == '\0') return ERROR_SUCCESS;
  if (*subKey == '\\') return ERROR_BAD_PATHNAME;
  std::string path = subKey;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      // parts may already hold earlier components here; the callers drop them on any error.
      if (end - start > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
      parts->push_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// With no parts the starting key itself comes back; null means that some component is missing.
RegistryKeyNode* Walk(RegistryKeyNode* from, const std::vector<std::string>& parts) {
  RegistryKeyNode* key = from;
  for (const std::string& part : parts) {
    key = key->FindSubkey(part);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// A null name and an empty one both mean the key's default value.
std::string ValueName(const char* name) { return name != nullptr ? name : ""; }

// Copies a name into a caller's character buffer: ERROR_MORE_DATA when it
// does not fit with its NUL; else the length without the NUL in *size.
LSTATUS CopyName(const std::string& name, char* buffer, DWORD* size) {
  if (buffer == nullptr || size == nullptr) return ERROR_INVALID_PARAMETER;
  // On entry *size counts the NUL, hence the comparison with "<=": "Run" has 3 characters and
  // needs 4. When it is too small, neither the buffer nor *size is changed.
  if (*size <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Copies value data the way the query calls do: a size query without a
// buffer, ERROR_MORE_DATA (with the size needed) when the buffer is short.
LSTATUS CopyData(const RegistryValueData& value, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  // Set before the size checks, so the caller learns the type from a size query and from a short
  // buffer as well.
  if (type != nullptr) *type = value.type;
  DWORD needed = static_cast<DWORD>(value.data.size());
  if (data == nullptr) {
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
  }
  // Data is counted in raw bytes and no NUL is added, so a buffer of exactly the needed size is
  // enough.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed > 0) std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// The names of this machine, for RegConnectRegistryA.
bool IsLocalComputer(const char* machine) {
  std::string name = machine;
  while (!name.empty() && name[0] == '\\') name.erase(0, 1);
  // Leading backslashes are gone by now, so a name made only of them counts as local, as the empty
  // name does.
  if (name.empty() || EqualNoCase(name, "localhost") || name == "127.0.0.1" || name == ".")
    return true;
  char host[256] = {};
  // The array starts zeroed and its last byte is kept out of the call, so the name ends in a NUL
  // even if the host name was cut short.
  if (::gethostname(host, sizeof(host) - 1) != 0) return false;
  std::string full = host;
  // Accepts the full host name or its first label: on a host called pc1.lan both PC1.LAN and pc1
  // match. Without a dot, find returns npos and both comparisons use the same text.
  return EqualNoCase(name, full) || EqualNoCase(name, full.substr(0, full.find('.')));
}

LSTATUS OpenOrCreate(HKEY key, const char* subKey, REGSAM access, bool create, PHKEY result,
                     LPDWORD disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Target target;
  LSTATUS status = Lookup(key, &target);
  if (status != ERROR_SUCCESS) return status;
  std::vector<std::string> parts;
  status = SplitPath(subKey, &parts);
  if (status != ERROR_SUCCESS) return status;

  uint64_t id = 0;
  bool created = false;
  status = RegistryStore::Transact(target.hostRoot, [&](RegistryStore& store) {
    RegistryKeyNode* node = nullptr;
    LSTATUS rc = Node(store, target, &node);
    if (rc != ERROR_SUCCESS) return rc;
    for (const std::string& part : parts) {
      RegistryKeyNode* child = node->FindSubkey(part);
      if (child == nullptr) {
        if (!create) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
        // Only the key the handle names needs the right to create below it.
        if (!created && !Allows(target, KEY_CREATE_SUB_KEY))
          return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
        child = store.Create(node, part);
        created = true;
      }
      node = child;
    }
    id = node->id;
    return static_cast<LSTATUS>(ERROR_SUCCESS);
  });
  if (status != ERROR_SUCCESS) return status;
  *result = NewHandle(target.hostRoot, id, access, KeyPath(key, subKey));
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

// Runs fn on the key a handle names, once the handle holds the access needed.
template <typename Fn>
LSTATUS OnKey(HKEY key, REGSAM needed, Fn fn) {
  // fn sees the store and the live node, and its status becomes the result of the call through
  // Transact. Neither reference may be kept after fn returns.
  Target target;
  LSTATUS status = Lookup(key, &target);
  if (status != ERROR_SUCCESS) return status;
  return RegistryStore::Transact(target.hostRoot, [&](RegistryStore& store) {
    RegistryKeyNode* node = nullptr;
    LSTATUS rc = Node(store, target, &node);
    if (rc != ERROR_SUCCESS) return rc;
    // Tested after Node, so a handle to a deleted key reports ERROR_KEY_DELETED even when it also
    // lacks the right.
    if (!Allows(target, needed)) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
    return static_cast<LSTATUS>(fn(store, node));
  });
}

}  // namespace

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  if (const DWORD fault = Injected("RegOpenKeyExA", [&] { return KeyPath(key, subKey); })) {
    if (result != nullptr) *result = nullptr;
    return static_cast<LSTATUS>(fault);
  }
  return OpenOrCreate(key, subKey, desired, false, result, nullptr);
}

LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  if (const DWORD fault = Injected("RegOpenKeyA", [&] { return KeyPath(key, subKey); })) {
    *result = nullptr;
    return static_cast<LSTATUS>(fault);
  }
  if (subKey == nullptr || *subKey == '\0') {
    // The same handle comes back, as Windows does.
    Target target;
    LSTATUS status = Lookup(key, &target);
    if (status != ERROR_SUCCESS) return status;
    *result = key;
    return ERROR_SUCCESS;
  }
  return OpenOrCreate(key, subKey, kMaximumAllowed, false, result, nullptr);
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                               REGSAM desired, LPSECURITY_ATTRIBUTES security, PHKEY result,
                               LPDWORD disposition) {
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  standin::detail::CountedCall(std::string("RegCreateKeyExA ") + subKey);
  if (const DWORD fault = Injected("RegCreateKeyExA", [&] { return KeyPath(key, subKey); })) {
    if (result != nullptr) *result = nullptr;
    return static_cast<LSTATUS>(fault);
  }
  return OpenOrCreate(key, subKey, desired, true, result, disposition);
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  if (IsPredefined(key)) return ERROR_SUCCESS;
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> guard(table.lock);
  // erase returns the number of entries removed, so closing the same handle a second time gives
  // ERROR_INVALID_HANDLE. The key in the store is not affected.
  return table.handles.erase(reinterpret_cast<uintptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                                    : ERROR_INVALID_HANDLE;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  if (const DWORD fault = Injected("RegQueryValueExA", [&] { return KeyPath(key) + " " + Quoted(valueName); }))
    return static_cast<LSTATUS>(fault);
  std::string name = ValueName(valueName);
  return OnKey(key, KEY_QUERY_VALUE, [&](RegistryStore&, RegistryKeyNode* node) -> LSTATUS {
    RegistryValueData* value = node->FindValue(name);
    if (value == nullptr) return ERROR_FILE_NOT_FOUND;
    return CopyData(*value, type, data, dataSize);
  });
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                              DWORD dataSize) {
  if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
  std::string name = ValueName(valueName);
  standin::detail::CountedCall("RegSetValueExA " + name);
  if (const DWORD fault = Injected("RegSetValueExA", [&] { return KeyPath(key) + " " + Quoted(valueName); }))
    return static_cast<LSTATUS>(fault);
  std::string bytes = data != nullptr ? std::string(reinterpret_cast<const char*>(data), dataSize)
                                      : std::string();
  return OnKey(key, KEY_SET_VALUE, [&](RegistryStore& store, RegistryKeyNode* node) -> LSTATUS {
    RegistryValueData* value = node->FindValue(name);
    if (value == nullptr) {
      node->values.push_back({name, type, bytes});
    } else {
      value->type = type;  // the name keeps its first spelling
      value->data = bytes;
    }
    store.Touch();
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
  standin::detail::CountedCall(std::string("RegDeleteKeyA ") + subKey);
  if (const DWORD fault = Injected("RegDeleteKeyA", [&] { return KeyPath(key, subKey); }))
    return static_cast<LSTATUS>(fault);
  std::vector<std::string> parts;
  LSTATUS status = SplitPath(subKey, &parts);
  if (status != ERROR_SUCCESS) return status;
  return OnKey(key, 0, [&](RegistryStore& store, RegistryKeyNode* node) -> LSTATUS {
    RegistryKeyNode* victim = Walk(node, parts);
    if (victim == nullptr) return ERROR_FILE_NOT_FOUND;
    // Roots cannot go, nor a key that still has subkeys.
    if (victim->parent == nullptr || !victim->subkeys.empty()) return ERROR_ACCESS_DENIED;
    store.Remove(victim);
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR valueName) {
  std::string name = ValueName(valueName);
  standin::detail::CountedCall("RegDeleteValueA " + name);
  if (const DWORD fault = Injected("RegDeleteValueA", [&] { return KeyPath(key) + " " + Quoted(valueName); }))
    return static_cast<LSTATUS>(fault);
  return OnKey(key, KEY_SET_VALUE, [&](RegistryStore& store, RegistryKeyNode* node) -> LSTATUS {
    if (!node->RemoveValue(name)) return ERROR_FILE_NOT_FOUND;
    store.Touch();
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                             LPSTR className, LPDWORD classSize, PFILETIME lastWrite) {
  if (name == nullptr || nameSize == nullptr || reserved != nullptr) return ERROR_INVALID_PARAMETER;
  if (const DWORD fault = Injected("RegEnumKeyExA", [&] { return KeyPath(key) + " #" + std::to_string(index); }))
    return static_cast<LSTATUS>(fault);
  return OnKey(key, KEY_ENUMERATE_SUB_KEYS, [&](RegistryStore&, RegistryKeyNode* node) -> LSTATUS {
    if (index >= node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    LSTATUS rc = CopyName(node->subkeys[index]->name, name, nameSize);
    if (rc != ERROR_SUCCESS) return rc;
    if (className != nullptr && classSize != nullptr && *classSize > 0) *className = '\0';
    if (classSize != nullptr) *classSize = 0;
    if (lastWrite != nullptr) *lastWrite = FILETIME{0, 0};
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize,
                             LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  if (valueName == nullptr || valueNameSize == nullptr || reserved != nullptr)
    return ERROR_INVALID_PARAMETER;
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  if (const DWORD fault = Injected("RegEnumValueA", [&] { return KeyPath(key) + " #" + std::to_string(index); }))
    return static_cast<LSTATUS>(fault);
  return OnKey(key, KEY_QUERY_VALUE, [&](RegistryStore&, RegistryKeyNode* node) -> LSTATUS {
    if (index >= node->values.size()) return ERROR_NO_MORE_ITEMS;
    const RegistryValueData& value = node->values[index];
    LSTATUS rc = CopyName(value.name, valueName, valueNameSize);
    LSTATUS dataRc = CopyData(value, type, data, dataSize);
    return rc != ERROR_SUCCESS ? rc : dataRc;
  });
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classSize, LPDWORD reserved,
                                LPDWORD subKeys, LPDWORD maxSubKeyLen, LPDWORD maxClassLen,
                                LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                                LPDWORD securityDescriptor, PFILETIME lastWrite) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  if (const DWORD fault = Injected("RegQueryInfoKeyA", [&] { return KeyPath(key); }))
    return static_cast<LSTATUS>(fault);
  return OnKey(key, KEY_QUERY_VALUE, [&](RegistryStore&, RegistryKeyNode* node) -> LSTATUS {
    DWORD longestKey = 0, longestName = 0, longestData = 0;
    for (const auto& child : node->subkeys)
      if (child->name.size() > longestKey) longestKey = static_cast<DWORD>(child->name.size());
    for (const RegistryValueData& value : node->values) {
      if (value.name.size() > longestName) longestName = static_cast<DWORD>(value.name.size());
      if (value.data.size() > longestData) longestData = static_cast<DWORD>(value.data.size());
    }
    if (className != nullptr && classSize != nullptr && *classSize > 0) *className = '\0';
    if (classSize != nullptr) *classSize = 0;
    if (subKeys != nullptr) *subKeys = static_cast<DWORD>(node->subkeys.size());
    if (maxSubKeyLen != nullptr) *maxSubKeyLen = longestKey;
    if (maxClassLen != nullptr) *maxClassLen = 0;
    if (values != nullptr) *values = static_cast<DWORD>(node->values.size());
    if (maxValueNameLen != nullptr) *maxValueNameLen = longestName;
    if (maxValueLen != nullptr) *maxValueLen = longestData;
    if (securityDescriptor != nullptr) *securityDescriptor = 0;
    if (lastWrite != nullptr) *lastWrite = FILETIME{0, 0};
    return ERROR_SUCCESS;
  });
}

LSTATUS WINAPI RegConnectRegistryA(LPCSTR machineName, HKEY key, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // Only predefined keys can be asked for, and the same key is handed back as the result. It has
  // no table entry, so closing it later succeeds and changes nothing.
  if (!IsPredefined(key)) return ERROR_INVALID_HANDLE;
  // Null means this machine and must be caught here, because IsLocalComputer builds a std::string
  // from the name.
  if (machineName != nullptr && !IsLocalComputer(machineName)) return ERROR_BAD_NETPATH;
  *result = key;
  return ERROR_SUCCESS;
}

}  // extern "C"
