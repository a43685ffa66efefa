// What `corlog uninstall` does with a component, on a log loaded under the
// log lock: which items go (those of the sections that `corlog remove` drops
// for the component, its brand and the children that go with it: one rule,
// ComponentRemoval's), which are kept and why (another component that stays
// records them too, they may not be touched, they name nothing removable),
// then the removal of each from the machine (ItemRemoval) in an order that
// empties folders before they are removed, and last the log itself: the
// component goes as `remove` takes it, and whatever could not be removed is
// put back, with its component and the links that lead to it, so that a
// later uninstall or remove can finish the job.
#ifndef CORLOG_TOOLS_CORLOG_UNINSTALLPLAN_H
#define CORLOG_TOOLS_CORLOG_UNINSTALLPLAN_H

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/CStdString.h"
#include "corlog/ItemSafety.h"
#include "corlog/UninstallItem.h"
#include "log/UninstallLog.h"

class UninstallPlan {
 public:
  // With onlyBrand, only what was recorded under that qualifier goes.
  UninstallPlan(UninstallLog& log, bool onlyBrand, const CStdString& qualifier);
  ~UninstallPlan();
  UninstallPlan(const UninstallPlan&) = delete;
  UninstallPlan& operator=(const UninstallPlan&) = delete;

  // Decides, changing nothing; false when the log holds nothing of the
  // component (under the brand).
  bool Make(const std::string& component);
  // Removes the planned items from the machine (with dryRun: only says what
  // it can tell beforehand).
  void Carry(bool dryRun);
  // Changes the loaded log to what stays of the component; the caller saves it.
  void Record();

  // In the order they are acted on.
  const std::vector<UninstallItem>& Items() const { return items_; }
  // Nothing of the component stays on the machine or in the log.
  bool Complete() const;

 private:
  // The items of a dropped section; others: who else records a thing
  // (UninstallPlan.cpp's Thing), among the components that stay.
  void AddItems(const CStdString& section, const std::unordered_map<std::string, std::string>& others,
                const ItemSafety& safety);
  void Order();
  void PutBack(UninstallLog& log) const;

  UninstallLog& log_;
  bool onlyBrand_;
  CStdString qualifier_;
  std::string component_;
  std::unique_ptr<UninstallLog> before_;  // the log as loaded, for what is put back
  std::vector<UninstallItem> items_;
};

#endif  // CORLOG_TOOLS_CORLOG_UNINSTALLPLAN_H
