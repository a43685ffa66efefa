#include "corlog/TextView.h"

namespace {

std::string Indent(size_t width) { return std::string(width, ' '); }

std::string BrandName(const std::string& brand) { return brand.empty() ? "none" : brand; }

void WriteList(const char* title, const std::vector<std::string>& names, size_t indent, std::ostream& out) {
  if (names.empty()) return;
  out << Indent(indent) << title << ":\n";
  for (const std::string& name : names) out << Indent(indent + 2) << name << "\n";
}

}  // namespace

std::string TextView::Attributes(const ComponentNode& node, bool notInstalled) {
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  if (notInstalled) add("not installed");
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
          brands += (i == 0 ? "" : ", ") + BrandName(node.groups[i].brand);
        add(brands);
      }
      break;
  }
  return text.empty() ? text : " (" + text + ")";
}

void TextView::WriteGroup(const ComponentNode& node, const ItemGroup& group, size_t indent,
                          std::ostream& out) {
  if (group.empty()) return;
  if (node.shared)
    out << Indent(indent) << "shared items:\n";
  else if (group.brand.empty())
    out << Indent(indent) << "no brand:\n";
  else
    out << Indent(indent) << "brand " << group.brand << ":\n";
  for (size_t k = 0; k < kItemKindCount; ++k) {
    if (group.items[k].empty()) continue;
    out << Indent(indent + 2) << kItemKinds[k].label << ":\n";
    for (const LogItem& item : group.items[k]) {
      out << Indent(indent + 4) << item.text;
      if (!item.value.empty()) out << " = " << item.value;
      out << "\n";
    }
  }
}

// A component's line stands at 4 * depth (children with "- " before the
// name); what it holds, groups and children alike, four further in.
void TextView::WriteNode(const ComponentNode& node, size_t depth, bool notInstalled, std::ostream& out) {
  out << Indent(depth * 4) << (depth > 0 ? "- " : "") << node.name << Attributes(node, notInstalled) << "\n";
  for (const ItemGroup& group : node.groups) WriteGroup(node, group, depth * 4 + 4, out);
  for (const ComponentNode& child : node.children) WriteNode(child, depth + 1, false, out);
}

void TextView::Write(const LogModel& model, std::ostream& out) {
  WriteNode(model.root, 0, model.componentView && !model.installed, out);
  if (model.componentView) return;
  out << "\nDriver lists:";
  if (model.drivers.empty()) out << " none";
  out << "\n";
  for (const DriverGroup& group : model.drivers) {
    out << "  " << (group.brand.empty() ? std::string("no brand") : "brand " + group.brand) << ":\n";
    WriteList("DriverList", group.driverList, 4, out);
    WriteList("DriverListNew", group.driverListNew, 4, out);
  }
}
