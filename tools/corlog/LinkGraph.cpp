/*
 * Indexes which component links which, then answers questions about that graph without going back
 * to the log. The constructor merges a component's own sections across qualifiers into one child
 * list under its folded name. Find and LevelsBelow walk those lists through Children with
 * containers of their own instead of recursion, and sets of folded names stop them at cycles.
 */
#include "corlog/LinkGraph.h"

#include <unordered_set>
#include <utility>

#include "ini/IniSection.h"
#include "log/SectionName.h"

namespace {

// A section of an item type ("_Files", "_Reg", ...) holds no links.
bool IsOwnSection(const CStdString& base) {
  // Compares the end of the name without regard to case, so "Printer_files" is ruled out by
  // "_Files". The empty suffix is skipped because it would match any name.
  for (const CStdString& suffix : SectionName::Suffixes())
    if (!suffix.empty() && base.size() >= suffix.size() &&
        CStdString(base.substr(base.size() - suffix.size())).EqualsNoCase(suffix))
      return false;
  return true;
}

}  // namespace

LinkGraph::LinkGraph(const UninstallLog& log) {
  std::unordered_map<std::string, std::unordered_set<std::string>> seen;
  for (size_t i = 0; i < log.GetSectionCount(); ++i) {
    const IniSection* section = log.GetSection(i);
    CStdString base, qualifier;
    SectionName::SplitChildKey(section->GetName(), &base, &qualifier);
    if (!IsOwnSection(base)) continue;
    const std::string folded = base.Folded();
    std::vector<CStdString>& children = children_[folded];
    std::unordered_set<std::string>& known = seen[folded];
    for (const CStdString& key : section->Keys()) {
      CStdString child, childQualifier;
      SectionName::SplitChildKey(key, &child, &childQualifier);
      // The set removes duplicates while the vector keeps the order and spelling of the first
      // link.
      if (known.insert(child.Folded()).second) children.push_back(child);
    }
  }
}

const std::vector<CStdString>& LinkGraph::Children(const CStdString& component) const {
  // Static, because a reference to it is returned and has to outlive the call.
  static const std::vector<CStdString> none;
  auto it = children_.find(component.Folded());
  return it == children_.end() ? none : it->second;
}

bool LinkGraph::Find(const CStdString& start, const CStdString& component, CStdString* spelling) const {
  struct Level {
    const std::vector<CStdString>* children;
    size_t next;
  };
  std::unordered_set<std::string> expanded{start.Folded()};
  std::vector<Level> levels{{&Children(start), 0}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.children->size()) {
      levels.pop_back();
      continue;
    }
    // The index advances before the push below, which may reallocate levels and invalidate level.
    // The child itself lives in the index, not in levels, so it stays valid.
    const CStdString& child = (*level.children)[level.next++];
    // Compared before the expanded test, so start itself is found when a link below leads back to
    // it.
    if (child.EqualsNoCase(component)) {
      *spelling = child;
      return true;
    }
    if (expanded.insert(child.Folded()).second) levels.push_back({&Children(child), 0});
  }
  return false;
}

// With links A to B, A to C, B to C and C to D, the levels below A are {B, C} and {D}, so the
// result is 2: C counts where it is first met, not at the end of the longer path through B.
size_t LinkGraph::LevelsBelow(const CStdString& start) const {
  std::unordered_set<std::string> met{start.Folded()};
  std::vector<CStdString> level{start};
  size_t levels = 0;
  while (true) {
    std::vector<CStdString> next;
    for (const CStdString& component : level)
      for (const CStdString& child : Children(component))
        if (met.insert(child.Folded()).second) next.push_back(child);
    if (next.empty()) return levels;
    ++levels;
    level = std::move(next);
  }
}
