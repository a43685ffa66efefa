// The registry of the simulated machine: a tree of keys with typed values,
// kept in one text file under the machine root and shared by every process
// that uses that root.
//
// Each registry call runs as one transaction: it takes an exclusive lock on
// the machine's registry lock file, loads the store, works on it and, when it
// changed something, writes it to a new file that replaces the old one by
// rename. So a change by one process is seen by the next call of any other.
// A process keeps the store it last read or wrote parsed, and reads the file
// again only when another process has replaced it since.
#ifndef CORLOG_WINAPI_POSIX_REGISTRYSTORE_H
#define CORLOG_WINAPI_POSIX_REGISTRYSTORE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "winapi/WinApi.h"

namespace standin {
namespace detail {

struct RegistryValueData {
  std::string name;  // first spelling; empty for the default value
  DWORD type = REG_NONE;
  std::string data;  // raw bytes
};

struct RegistryKeyNode {
  uint64_t id = 0;  // unique within the machine, never reused
  std::string name;  // first spelling
  RegistryKeyNode* parent = nullptr;
  // Subkeys in the order Windows enumerates them: by name without regard to case.
  std::vector<std::unique_ptr<RegistryKeyNode>> subkeys;
  // Values in the order they were first set.
  std::vector<RegistryValueData> values;

  RegistryKeyNode* FindSubkey(const std::string& name) const;
  RegistryKeyNode* AddSubkey(const std::string& name, uint64_t id);
  bool RemoveSubkey(RegistryKeyNode* child);
  RegistryValueData* FindValue(const std::string& name);
  bool RemoveValue(const std::string& name);
  std::string FullPath() const;  // e.g. "HKLM\SOFTWARE\Classes"
};

class RegistryStore {
 public:
  // The stored roots. HKEY_CLASSES_ROOT is HKLM\SOFTWARE\Classes, not a root.
  static const char* const kRootNames[4];  // "HKLM", "HKCU", "HKU", "HKCC"

  RegistryStore();

  // A predefined root by its handle constant; null for any other handle.
  RegistryKeyNode* Root(HKEY predefined);
  RegistryKeyNode* FindById(uint64_t id);
  // Creates a subkey with a fresh id.
  RegistryKeyNode* Create(RegistryKeyNode* parent, const std::string& name);
  // Removes a key that has no subkeys (the caller checks).
  void Remove(RegistryKeyNode* key);

  // Marks the store as changed, so that the transaction saves it.
  void Touch() { dirty_ = true; }
  bool Dirty() const { return dirty_; }

  // The store of a new machine: a 64-bit Windows 10 installation.
  void LayOutNewMachine();

  std::string Serialize() const;
  bool Parse(const std::string& text);

  // Runs fn on the store of the machine under hostRoot, locked against every
  // other process; saves when fn changed it. The result is fn's, or a
  // registry error when the store could not be read or written.
  static LSTATUS Transact(const std::string& hostRoot,
                          const std::function<LSTATUS(RegistryStore&)>& fn);

 private:
  void Index(RegistryKeyNode* key);
  void SerializeKey(const RegistryKeyNode* key, std::string* out) const;

  RegistryKeyNode roots_[4];
  std::map<uint64_t, RegistryKeyNode*> byId_;
  uint64_t nextId_;
  bool dirty_ = false;
};

}  // namespace detail
}  // namespace standin

#endif  // CORLOG_WINAPI_POSIX_REGISTRYSTORE_H
