// The component links of a loaded uninstall log, indexed in one pass over its
// sections: each component's own sections (under any qualifier) and the
// children their keys name. For walks over the whole log that must not
// recurse nor rescan the sections per component: finding a component deep in
// a long chain, and counting the levels below a point.
#ifndef CORLOG_TOOLS_CORLOG_LINKGRAPH_H
#define CORLOG_TOOLS_CORLOG_LINKGRAPH_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/CStdString.h"
#include "log/UninstallLog.h"

class LinkGraph {
 public:
  explicit LinkGraph(const UninstallLog& log);

  // The children linked in the component's own sections, in log order, each
  // once.
  const std::vector<CStdString>& Children(const CStdString& component) const;
  // Looks for the component below start, depth first in link order, each
  // component expanded once; gives the name as the link spells it, or
  // nothing when no link below start names it.
  bool Find(const CStdString& start, const CStdString& component, CStdString* spelling) const;
  // How many levels lie below start: the length of the longest chain of
  // first meetings breadth first (each component counted once, so that a
  // cycle ends the count); 0 when start links nothing.
  size_t LevelsBelow(const CStdString& start) const;

 private:
  std::unordered_map<std::string, std::vector<CStdString>> children_;  // by folded name
};

#endif  // CORLOG_TOOLS_CORLOG_LINKGRAPH_H
