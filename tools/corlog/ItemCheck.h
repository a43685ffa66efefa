// Whether a recorded item still exists on this machine (on the stand-in: on
// the simulated machine), asked through the Windows calls themselves:
// GetFileAttributesA for files, directories and Start-menu entries,
// RegOpenKeyExA and RegQueryValueExA for registry entries and whole keys.
#ifndef CORLOG_TOOLS_CORLOG_ITEMCHECK_H
#define CORLOG_TOOLS_CORLOG_ITEMCHECK_H

#include <cstddef>
#include <string>

#include "winapi/WinApi.h"

class ItemCheck {
 public:
  // Whether items of that kind (an index into kItemKinds) can be checked:
  // special items and services name nothing on the machine.
  static bool Checks(size_t kind);
  // True when the item exists as that kind of item.
  static bool Exists(size_t kind, const std::string& item);
  // Takes a registry path "ROOT\sub\key" apart: the root's handle and its
  // short name ("HKLM"), and the rest after the first "\" (empty for the
  // root alone). False when ROOT is none of the roots.
  static bool RegistryRoot(const std::string& path, HKEY* root, std::string* shortName, std::string* rest);

 private:
  static bool FileExists(const std::string& path, bool directory);
  // A registry path "ROOT\sub\key" (ROOT as HKEY_LOCAL_MACHINE or HKLM, and
  // so on); an entry is a key path and a value name after its last "\".
  static bool RegistryExists(const std::string& path, bool wholeKey);
};

#endif  // CORLOG_TOOLS_CORLOG_ITEMCHECK_H
