// A loaded uninstall log as it reads under each brand qualifier, for the
// read-only commands: the log's own operations (GetItems, GetChildren,
// IsComponentInstalled) answer for the qualifier in force, which a log can be
// given but never take back, so each qualifier gets its own copy.
#ifndef CORLOG_TOOLS_CORLOG_BRANDVIEWS_H
#define CORLOG_TOOLS_CORLOG_BRANDVIEWS_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/CStdString.h"
#include "common/CStdStringList.h"
#include "log/UninstallLog.h"

class BrandViews {
 public:
  // The log is read, never changed; it must outlive the views.
  explicit BrandViews(const UninstallLog& log);
  ~BrandViews();
  BrandViews(const BrandViews&) = delete;
  BrandViews& operator=(const BrandViews&) = delete;

  // A copy of the log's sections, with no qualifier in force.
  static std::unique_ptr<UninstallLog> Copy(const UninstallLog& log);
  // The log with the qualifier in force (empty: none).
  UninstallLog& For(const CStdString& qualifier);
  // The qualifiers that the component's sections carry, from the section
  // names; *unqualified tells whether it has sections without one.
  CStdStringList QualifiersOf(const CStdString& component, bool* unqualified) const;
  // Every component that has a section in the log, from the section names
  // (the own section, or one of an item type), in the order first met.
  std::vector<CStdString> Components() const;
  // Calls visit(kind, key) for each item of the component under the
  // qualifier, kind by kind (an index into kItemKinds), keys in list order.
  // A shared component's own marks ("Shared", "InstalledBy") are not items.
  void ForEachItem(const CStdString& component, const CStdString& qualifier, bool shared,
                   const std::function<void(size_t kind, const CStdString& key)>& visit);

 private:
  // Per component (folded): whether it has unqualified sections, and its
  // qualifiers; made in one pass over the sections at the first question.
  struct Sections {
    bool unqualified = false;
    CStdStringList qualifiers{CStdStringList::kUnique};
  };
  void IndexSections() const;

  const UninstallLog& log_;
  mutable std::unordered_map<std::string, Sections> sections_;
  mutable bool indexed_ = false;
  std::vector<std::pair<CStdString, std::unique_ptr<UninstallLog>>> views_;
};

#endif  // CORLOG_TOOLS_CORLOG_BRANDVIEWS_H
