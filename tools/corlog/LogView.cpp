#include "corlog/LogView.h"

#include <algorithm>
#include <map>

#include "common/Tokenizer.h"
#include "corlog/LogCatalog.h"

namespace {

const char kInstalledBy[] = "InstalledBy";
const char* const kDriverLists[] = {"DriverList", "DriverListNew"};

std::vector<std::string> ToVector(const CStdStringList& list) { return {list.begin(), list.end()}; }

bool ContainsNoCase(const std::vector<std::string>& list, const std::string& text) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& element) { return CStdString(element).EqualsNoCase(text); });
}

// Keeps what was recorded under the qualifier, and the components on the way
// to it. A repeated component is kept when its full showing was; a cycle mark
// when the component holding it is kept for other reasons.
bool Prune(ComponentNode& node, const CStdString& qualifier, std::map<CStdString, bool>& keptFull,
           bool isRoot) {
  const CStdString folded = CStdString(node.name).Folded();
  if (node.kind == ComponentNode::Kind::SeeAbove) {
    auto it = keptFull.find(folded);
    return it != keptFull.end() && it->second;
  }
  if (node.kind == ComponentNode::Kind::Cycle) return false;

  bool keep;
  if (node.shared) {
    // A shared component belongs to every brand that linked it.
    keep = ContainsNoCase(node.installedBy, qualifier) || (node.installedBy.empty() && qualifier.empty());
    if (!keep) node.groups.clear();
  } else {
    node.groups.erase(std::remove_if(node.groups.begin(), node.groups.end(),
                                     [&](const ItemGroup& g) { return !qualifier.EqualsNoCase(g.qualifier); }),
                      node.groups.end());
    keep = !node.groups.empty();
  }

  std::vector<bool> keepChild(node.children.size(), false);
  for (size_t i = 0; i < node.children.size(); ++i) {
    if (node.children[i].kind == ComponentNode::Kind::Cycle) continue;
    keepChild[i] = Prune(node.children[i], qualifier, keptFull, false);
    keep = keep || keepChild[i];
  }
  std::vector<ComponentNode> children;
  for (size_t i = 0; i < node.children.size(); ++i) {
    bool cycle = node.children[i].kind == ComponentNode::Kind::Cycle;
    if (keepChild[i] || (cycle && keep)) children.push_back(std::move(node.children[i]));
  }
  node.children = std::move(children);
  // What lies below a cut is not known here: the cut stays for the user to follow.
  keep = keep || isRoot || !node.cutAt.empty();
  keptFull[folded] = keep;
  return keep;
}

}  // namespace

LogView::LogView(const UninstallLog& log)
    : views_(log), links_(log), installed_(LogCatalog::Installed(views_.For(CStdString()))) {}

LogView::~LogView() = default;

ItemGroup LogView::BuildGroup(const CStdString& component, const CStdString& qualifier, bool shared) {
  UninstallLog& view = views_.For(qualifier);
  ItemGroup group;
  group.qualifier = qualifier;
  views_.ForEachItem(component, qualifier, shared, [&](size_t kind, const CStdString& key) {
    LogItem item;
    item.text = key;
    // Special items carry values.
    if (kind == kSpecialKind) item.value = view.GetSpecialValue(component, key);
    group.items[kind].push_back(std::move(item));
  });
  return group;
}

ComponentNode LogView::BuildNode(const CStdString& name, std::vector<CStdString>& path,
                                 std::set<CStdString>& visited) {
  ComponentNode node;
  node.name = name;
  // As the query answers it, so that show and installed agree.
  node.installed = installed_.count(name.Folded()) != 0;
  const CStdString folded = name.Folded();
  if (std::find(path.begin(), path.end(), folded) != path.end()) {
    node.kind = ComponentNode::Kind::Cycle;
    return node;
  }
  if (!visited.insert(folded).second) {
    node.kind = ComponentNode::Kind::SeeAbove;
    return node;
  }
  path.push_back(folded);

  UninstallLog& plain = views_.For(CStdString());
  CStdStringList children(CStdStringList::kUnique);
  node.shared = plain.isShared(name);
  if (node.shared) {
    // A shared component has one set of sections, whatever the brand.
    Tokenizer brands(plain.GetSpecialValue(name, kInstalledBy), ',', Tokenizer::kSkipLeadingBlanks);
    CStdString brand;
    while (brands.next(brand)) node.installedBy.push_back(brand);
    node.groups.push_back(BuildGroup(name, CStdString(), true));
    plain.GetChildren(name, children, true);
  } else {
    bool unqualified = false;
    CStdStringList qualifiers = views_.QualifiersOf(name, &unqualified);
    if (unqualified) node.groups.push_back(BuildGroup(name, CStdString(), false));
    plain.GetChildren(name, children, true);
    for (const CStdString& qualifier : qualifiers) {
      node.groups.push_back(BuildGroup(name, qualifier, false));
      views_.For(qualifier).GetChildren(name, children, true);
    }
  }
  BuildChildren(node, children, path, visited);
  path.pop_back();
  return node;
}

// Below the depth limit the tree is cut: the component says what lies below
// it instead, so that a chain of any length is shown in bounded depth.
void LogView::BuildChildren(ComponentNode& node, const CStdStringList& children, std::vector<CStdString>& path,
                            std::set<CStdString>& visited) {
  if (children.empty()) return;
  if (path.size() > kMaxShownDepth) {
    node.cutAt = *children.begin();
    node.levelsCut = links_.LevelsBelow(node.name);
    if (node.levelsCut == 0) node.levelsCut = 1;
    return;
  }
  for (const CStdString& child : children) node.children.push_back(BuildNode(child, path, visited));
}

std::vector<DriverGroup> LogView::BuildDrivers(bool filterBrand, const CStdString& qualifier) {
  CStdStringList qualifiers(CStdStringList::kUnique);
  bool anyUnqualified = false;
  for (const char* list : kDriverLists) {
    bool unqualified = false;
    for (const CStdString& q : views_.QualifiersOf(list, &unqualified)) qualifiers.Add(q);
    anyUnqualified = anyUnqualified || unqualified;
  }
  std::vector<CStdString> brands;
  if (anyUnqualified) brands.push_back(CStdString());
  brands.insert(brands.end(), qualifiers.begin(), qualifiers.end());

  std::vector<DriverGroup> groups;
  for (const CStdString& brand : brands) {
    if (filterBrand && !brand.EqualsNoCase(qualifier)) continue;
    UninstallLog& view = views_.For(brand);
    CStdStringList first(CStdStringList::kUnique);
    CStdStringList second(CStdStringList::kUnique);
    view.GetItems(UninstallLog::ItemSpecial, kDriverLists[0], first);
    view.GetItems(UninstallLog::ItemSpecial, kDriverLists[1], second);
    if (first.empty() && second.empty()) continue;
    DriverGroup group;
    group.qualifier = brand;
    group.driverList = ToVector(first);
    group.driverListNew = ToVector(second);
    groups.push_back(std::move(group));
  }
  return groups;
}

LogModel LogView::Build(const CStdString& component, bool filterBrand, const CStdString& qualifier) {
  LogModel model;
  model.brandFiltered = filterBrand;
  model.qualifier = qualifier;

  std::vector<CStdString> path;
  std::set<CStdString> visited;
  if (component.empty()) {
    model.root = BuildNode(UninstallLog::kRootComponent, path, visited);
    model.drivers = BuildDrivers(filterBrand, qualifier);
  } else {
    model.componentView = true;
    // Installed as the query answers it, so that show and installed agree.
    model.installed = views_.For(CStdString()).IsComponentInstalled(component, false);
    // Named as the log spells it, when a link below Install names it.
    CStdString spelling = component;
    links_.Find(UninstallLog::kRootComponent, component, &spelling);
    model.root = BuildNode(spelling, path, visited);
  }
  if (filterBrand) {
    std::map<CStdString, bool> keptFull;
    Prune(model.root, qualifier, keptFull, true);
  }
  return model;
}
