/*
 * Turns a finished model into indented text: one walk over the tree writes it, and a second walk
 * finds which marks the legend has to explain. Write starts WriteNode at the root; that recurses
 * into the children and leaves each component's items to WriteGroup. Driver lists follow only when
 * the whole tree is shown. The conditions in Attributes and FindMarks must stay in step, or the
 * legend would explain a mark that was not printed or miss one that was.
 */
#include "corlog/TextView.h"

#include "common/CStdString.h"
#include "exports/Brand.h"

namespace {

std::string Indent(size_t width) { return std::string(width, ' '); }

void WriteList(const char* title, const std::vector<std::string>& names, size_t indent, std::ostream& out) {
  if (names.empty()) return;
  out << Indent(indent) << title << ":\n";
  for (const std::string& name : names) out << Indent(indent + 2) << name << "\n";
}

// Whether a mark stands anywhere in the tree, for the legend.
void FindMarks(const ComponentNode& node, bool isRoot, bool& shared, bool& notInstalled) {
  if (!isRoot && !node.installed) notInstalled = true;
  // A repeated component or a cycle mark prints no "shared", so only a full showing counts here;
  // "not installed" is printed for every kind and is therefore tested without the kind.
  if (!isRoot && node.kind == ComponentNode::Kind::Full && node.shared) shared = true;
  for (const ComponentNode& child : node.children) FindMarks(child, false, shared, notInstalled);
}

}  // namespace

std::string TextView::BrandName(const std::string& qualifier) {
  return qualifier.empty() ? "none" : std::string(Brand::GetBrandName(qualifier));
}

// The root of the whole tree is "Install" itself: it is neither marked
// shared nor not installed.
std::string TextView::Attributes(const ComponentNode& node, bool isTreeRoot) {
  std::string text;
  // Joins the parts with "; ", so a repeated component that is not installed reads " (not
  // installed; listed above)".
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  if (isTreeRoot) return text;
  if (!node.installed) add("not installed");
  switch (node.kind) {
    case ComponentNode::Kind::SeeAbove:
      add("listed above");
      break;
    case ComponentNode::Kind::Cycle:
      add("cycle: lies above itself");
      break;
    case ComponentNode::Kind::Full:
      if (node.shared) {
        std::string shared = "shared";
        for (size_t i = 0; i < node.installedBy.size(); ++i)
          shared += (i == 0 ? ", installed by " : ", ") + BrandName(node.installedBy[i]);
        add(shared);
      } else if (node.groups.empty()) {
        add("nothing recorded");
      } else {
        std::string brands = "brands: ";
        for (size_t i = 0; i < node.groups.size(); ++i)
          brands += (i == 0 ? "" : ", ") + BrandName(node.groups[i].qualifier);
        add(brands);
      }
      break;
  }
  return text.empty() ? text : " (" + text + ")";
}

void TextView::WriteGroup(const ComponentNode& node, const ItemGroup& group, size_t indent,
                          std::ostream& out) {
  // A shared component gets its one group even when it holds no items; without this test a heading
  // would stand over nothing.
  if (group.empty()) return;
  if (node.shared)
    out << Indent(indent) << "shared items:\n";
  else if (group.qualifier.empty())
    out << Indent(indent) << "no brand:\n";
  else
    out << Indent(indent) << "brand " << BrandName(group.qualifier) << ":\n";
  // The index k selects both the items and their label, so group.items and kItemKinds must keep
  // the same order.
  for (size_t k = 0; k < kItemKindCount; ++k) {
    if (group.items[k].empty()) continue;
    out << Indent(indent + 2) << kItemKinds[k].label << ":\n";
    for (const LogItem& item : group.items[k]) {
      out << Indent(indent + 4) << item.text;
      // BuildGroup fills in a value for special items only; the others show just their text.
      if (!item.value.empty()) out << " = " << item.value;
      out << "\n";
    }
  }
}

// A component's line stands at 4 * depth (children with "- " before the
// name); what it holds, groups and children alike, four further in.
void TextView::WriteNode(const ComponentNode& node, size_t depth, bool isTreeRoot, std::ostream& out) {
  // At depth 2 the dash stands at column 8, group headings at 12, kind labels at 14 and items at
  // 16; a child's dash is at 12 again.
  out << Indent(depth * 4) << (depth > 0 ? "- " : "") << node.name << Attributes(node, isTreeRoot) << "\n";
  for (const ItemGroup& group : node.groups) WriteGroup(node, group, depth * 4 + 4, out);
  for (const ComponentNode& child : node.children) WriteNode(child, depth + 1, false, out);
  // A cut component has no children in the model, so this line stands where they would have been.
  if (!node.cutAt.empty())
    out << Indent(depth * 4 + 4) << "... " << node.levelsCut << (node.levelsCut == 1 ? " more level" : " more levels")
        << " below; see \"corlog show " << node.cutAt << "\"\n";
}

void TextView::Write(const LogModel& model, std::ostream& out) {
  const bool wholeTree = !model.componentView;
  WriteNode(model.root, 0, wholeTree, out);
  if (wholeTree) {
    out << "\nDriver lists:";
    if (model.drivers.empty()) out << " none";
    out << "\n";
    for (const DriverGroup& group : model.drivers) {
      out << "  " << (group.qualifier.empty() ? std::string("no brand") : "brand " + BrandName(group.qualifier))
          << ":\n";
      WriteList("DriverList", group.driverList, 4, out);
      WriteList("DriverListNew", group.driverListNew, 4, out);
    }
  }
  bool shared = false;
  bool notInstalled = false;
  // In a component view the root can carry marks too, so it is skipped only for the whole tree,
  // just as Attributes does.
  FindMarks(model.root, wholeTree, shared, notInstalled);
  if (!shared && !notInstalled) return;
  out << "\n";
  if (shared)
    out << "shared: one set of items for every brand that links the component (\"installed by\" names "
           "them)\n";
  if (notInstalled)
    out << "not installed: \"corlog installed\" answers no (the component is not linked below Install, "
           "or only in a brand's section of a parent)\n";
}
