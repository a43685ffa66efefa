// The library's one way into the registry, of this machine or another.
// Roots are named by short texts ("HKLM", "HKCU", "HKU", "HKCR", "HKCC"); every
// failure is a diagnostic line and a false, empty or null result.
#ifndef CORLOG_SYSTEM_REGISTRY_H
#define CORLOG_SYSTEM_REGISTRY_H

#include <cstdint>
#include <vector>

#include "common/CStdString.h"
#include "system/RegKey.h"
#include "winapi/WinApi.h"

// One registry value as the library reads and writes it.
struct RegistryValue {
  enum Type : int32_t {
    TypeNone = 0,          // none, or a type the library does not read
    TypeNumber = 1,        // REG_DWORD
    TypeString = 2,        // REG_SZ
    TypeExpandString = 3,  // REG_EXPAND_SZ, not expanded
    TypeBinary = 4,        // REG_BINARY, written from hexadecimal text only
    TypeMultiString = 5,   // REG_MULTI_SZ, read only
  };

  int32_t type = TypeNone;
  uint32_t number = 0;
  CStdString text;
  std::vector<CStdString> strings;

  static RegistryValue String(const CStdString& text) {
    RegistryValue v;
    v.type = TypeString;
    v.text = text;
    return v;
  }
  static RegistryValue Number(uint32_t number) {
    RegistryValue v;
    v.type = TypeNumber;
    v.number = number;
    return v;
  }
};

class Registry {
 public:
  Registry();                                    // this machine
  explicit Registry(const CStdString& computer);  // empty: this machine
  ~Registry();                                   // closes the kept roots
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // RegConnectRegistryA of the computer and the predefined root.
  RegKey getRemoteKey(HKEY predefined);
  // The root for a name. A root this object keeps, or a predefined one, comes
  // as a view that does not close it; "HKCR" is opened for the caller and
  // closed with the handle.
  RegKey getRootKey(const CStdString& rootName);
  // Opens a key below a root; none for a missing key (silently) or an error
  // (with a line).
  RegKey openKey(const CStdString& rootName, const CStdString& path, REGSAM access);

  bool ReadValue(const CStdString& rootName, const CStdString& path, const CStdString& name,
                 RegistryValue& value);
  CStdString ReadValueString(const CStdString& rootName, const CStdString& path,
                             const CStdString& name);
  bool WriteValue(const CStdString& rootName, const CStdString& path, const CStdString& name,
                  const RegistryValue& value);
  bool KeyExists(const CStdString& rootName, const CStdString& path);
  bool IsKeyEmpty(const CStdString& rootName, const CStdString& path);
  bool DeleteEmptyKey(const CStdString& rootName, const CStdString& path, bool climb);
  // Deletes the key with every subkey. ERROR_SUCCESS when it is gone, the
  // code of the open when there was none to delete (ERROR_FILE_NOT_FOUND),
  // else the code of the first step that failed (what did go stays gone).
  LSTATUS DeleteKey(const CStdString& rootName, const CStdString& path);
  LSTATUS cleanHelper(const CStdString& rootName, const CStdString& path, bool deleteKeys);

 private:
  CStdString computer_;
  RegKey hklm_;
  RegKey hku_;
};

#endif  // CORLOG_SYSTEM_REGISTRY_H
