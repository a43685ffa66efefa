// Every component of a loaded log, linked below "Install" or not, with its
// items under each brand qualifier: what `list`, `owner`, `verify` and
// `remove` work from. Built through the log's own operations.
#ifndef CORLOG_TOOLS_CORLOG_LOGCATALOG_H
#define CORLOG_TOOLS_CORLOG_LOGCATALOG_H

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "log/UninstallLog.h"

struct CatalogItem {
  size_t kind;  // index into kItemKinds
  std::string text;
};

// The items of a component under one qualifier (empty: none; a shared
// component has one group, its unqualified sections).
struct CatalogGroup {
  std::string qualifier;
  std::vector<CatalogItem> items;
};

struct CatalogEntry {
  std::string name;
  bool installed = false;  // what IsInstalled answers
  bool shared = false;
  std::vector<std::string> installedBy;  // shared: the qualifiers that linked it
  std::vector<CatalogGroup> groups;

  // The qualifiers it is known under: a shared component's "installed by",
  // else those of its groups.
  std::vector<std::string> Qualifiers() const;
  size_t Count(size_t kind) const;
};

class LogCatalog {
 public:
  // Every component that has a section, in the order of the log; "Install"
  // and the driver lists included.
  static std::vector<CatalogEntry> Build(const UninstallLog& log);
  // The entry of that name (compared as the log compares names), or null.
  // The folded names of every component that IsComponentInstalled answers
  // yes for, in one walk from Install as that query walks (links under any
  // qualifier, each component expanded once), not one walk per component.
  static std::unordered_set<std::string> Installed(const UninstallLog& log);
  static const CatalogEntry* Find(const std::vector<CatalogEntry>& entries, const std::string& name);
  // Whether a component is one of the log's own: the root or a driver list.
  static bool IsBookkeeping(const std::string& name);
};

#endif  // CORLOG_TOOLS_CORLOG_LOGCATALOG_H
