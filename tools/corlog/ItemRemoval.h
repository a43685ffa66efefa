// Removes one item of a component from this machine (on the stand-in: the
// simulated machine), the way Windows programs share what they install:
// a file counted in SharedDLLs loses one from its count and goes only when
// none is left; a file another program holds is scheduled for deletion at
// the next start of Windows; a directory or Start-menu folder goes only when
// it is empty, never with what it holds; a registry entry is its one value,
// a whole key that key with its subkeys. Items that failed keep their
// record, and a failure leaves the item as it was.
#ifndef CORLOG_TOOLS_CORLOG_ITEMREMOVAL_H
#define CORLOG_TOOLS_CORLOG_ITEMREMOVAL_H

#include <cstdint>
#include <set>
#include <string>

#include "corlog/UninstallItem.h"

class ItemRemoval {
 public:
  // Acts on the item planned for removal and sets what became of it. With
  // dryRun it changes nothing and only says what it can tell beforehand
  // (a file that SharedDLLs counts for other programs too is kept).
  static void Remove(UninstallItem& item, bool dryRun);

  // A folder kept as not empty that holds only what this uninstall
  // scheduled (folded full paths): scheduled after them for the next start,
  // so that it goes with them (a running uninstaller is such a file).
  static void ScheduleAfter(UninstallItem& folder, const std::set<std::string>& scheduled);

  // "access denied, error code 5": a failure's words for people.
  static std::string Describe(uint32_t error);

 private:
  static void RemoveFile(UninstallItem& item, bool dryRun, bool counted);
  static void RemoveFolder(UninstallItem& item, bool dryRun);
  static void RemoveRegistryEntry(UninstallItem& item, bool dryRun);
  static void RemoveRegistryKey(UninstallItem& item, bool dryRun);
  static void Failed(UninstallItem& item, uint32_t error, const std::string& detail);
};

#endif  // CORLOG_TOOLS_CORLOG_ITEMREMOVAL_H
