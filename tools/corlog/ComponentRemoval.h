// Takes a component out of a loaded log, as `corlog remove` does once its own
// uninstaller has run: unlinks it from every parent, drops its sections (of
// every brand, or only of one), then does the same for the child components
// that this left uninstalled or that the tree no longer reaches (a child that
// another installed component still links stays), and takes named drivers out of the brands' driver lists.
// Works through the log's own operations on the document; says what it did,
// as data (RemovalView writes it).
#ifndef CORLOG_TOOLS_CORLOG_COMPONENTREMOVAL_H
#define CORLOG_TOOLS_CORLOG_COMPONENTREMOVAL_H

#include <set>
#include <string>
#include <vector>

#include "common/CStdString.h"
#include "log/UninstallLog.h"

class ComponentRemoval {
 public:
  // With onlyBrand, only what was recorded under that qualifier goes (the
  // empty one: what was recorded without a brand).
  ComponentRemoval(UninstallLog& log, bool onlyBrand, const CStdString& qualifier);

  // True when anything of the component was found and removed.
  bool RemoveComponent(const CStdString& component);
  // True when the driver was found in a list and taken out.
  bool RemoveDriver(const CStdString& driver);

  // One thing taken out of the log.
  struct Removed {
    enum class What {
      Component,    // name; with ofBrand only what was recorded under qualifier
      InstalledBy,  // the brand of qualifier from the brands that installed the shared component name
      Section,      // the section name, which held entries
      Link,         // the key name out of the section named by section
      Driver,       // the driver name out of the list named by section, of the brand of qualifier
    };
    What what;
    std::string name;
    std::string section;
    std::string qualifier;
    bool ofBrand = false;
    size_t entries = 0;
  };

  // What was removed, in order: each component before what went with it.
  const std::vector<Removed>& Removals() const { return removed_; }

  // The sections dropped, as they were named, in order: for a caller that
  // acts on the items of what went.
  const std::vector<CStdString>& DroppedSections() const { return dropped_; }

 private:
  // A component whose removal has been done but whose children are still to
  // be looked at; kept on a stack of our own so that a long chain of links
  // cannot exhaust the call stack.
  struct Pending {
    std::vector<CStdString> children;
    std::vector<CStdString> installedChildren;  // before the removal
    size_t next = 0;
  };
  bool RemoveOne(const CStdString& component);
  // Removes the component itself, unless it was already, and pushes its
  // children to be looked at.
  bool RemoveAlone(const CStdString& component, std::vector<Pending>& pending);
  // The own sections of components (the tree's sections) that link the
  // component, with the linking key.
  void Unlink(const CStdString& component, bool gone);
  bool DropSections(const CStdString& component, bool shared);
  std::vector<CStdString> Children(const CStdString& component) const;
  // Whether the tree below "Install" still reaches the component, through the
  // sections of every brand.
  bool InTree(const CStdString& component) const;
  bool IsOwnSection(const CStdString& name) const;
  bool Applies(const CStdString& sectionQualifier) const;

  UninstallLog& log_;
  bool onlyBrand_;
  CStdString qualifier_;
  std::vector<CStdString> suffixes_;  // of the item types, without ""
  std::set<CStdString> done_;         // folded names already removed
  std::vector<Removed> removed_;
  std::vector<CStdString> dropped_;
};

#endif  // CORLOG_TOOLS_CORLOG_COMPONENTREMOVAL_H
