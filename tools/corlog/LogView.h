// Builds the model that `corlog show` presents from a loaded uninstall log:
// the component tree from "Install" (or from one component), each component
// with its items under every brand qualifier its sections carry, and the
// driver lists by brand. Reads through the log's own operations only.
#ifndef CORLOG_TOOLS_CORLOG_LOGVIEW_H
#define CORLOG_TOOLS_CORLOG_LOGVIEW_H

#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/CStdString.h"
#include "common/CStdStringList.h"
#include "corlog/BrandViews.h"
#include "corlog/LinkGraph.h"
#include "corlog/LogModel.h"
#include "log/UninstallLog.h"

class LogView {
 public:
  // How many levels below the component shown the tree goes; a component at
  // this depth is shown with its items and marked as cut (ComponentNode::cutAt).
  static constexpr size_t kMaxShownDepth = 100;

  // The log is read, never changed; it must outlive the view.
  explicit LogView(const UninstallLog& log);
  ~LogView();
  LogView(const LogView&) = delete;
  LogView& operator=(const LogView&) = delete;

  // An empty component gives the tree below "Install" and the driver lists;
  // otherwise that component's subtree. With filterBrand only what was
  // recorded under that brand qualifier is kept (and the components on the
  // way to it).
  LogModel Build(const CStdString& component, bool filterBrand, const CStdString& qualifier);

 private:
  ComponentNode BuildNode(const CStdString& name, std::vector<CStdString>& path,
                          std::set<CStdString>& visited);
  void BuildChildren(ComponentNode& node, const CStdStringList& children, std::vector<CStdString>& path,
                     std::set<CStdString>& visited);
  ItemGroup BuildGroup(const CStdString& component, const CStdString& qualifier, bool shared);
  std::vector<DriverGroup> BuildDrivers(bool filterBrand, const CStdString& qualifier);

  BrandViews views_;
  LinkGraph links_;
  std::unordered_set<std::string> installed_;  // as IsComponentInstalled answers, folded
};

#endif  // CORLOG_TOOLS_CORLOG_LOGVIEW_H
