// What `corlog show` presents: the component tree of the log with each
// component's items grouped by brand and kind, and the driver lists by brand.
// Plain data, built by LogView and written by TextView and JsonView.
#ifndef CORLOG_TOOLS_CORLOG_LOGMODEL_H
#define CORLOG_TOOLS_CORLOG_LOGMODEL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The item kinds a component's sections hold, in the order they are shown.
struct ItemKind {
  int32_t type;          // the log's item type
  const char* jsonName;  // key in the JSON document
  const char* label;     // heading in the text view
  const char* singular;  // one such item, in lines about single items
  const char* jsonKind;  // one such item, as the "kind" of a JSON object about it
};

inline constexpr ItemKind kItemKinds[] = {
    {1, "files", "files", "file", "file"},
    {2, "directories", "directories", "directory", "directory"},
    {3, "registryEntries", "registry entries", "registry entry", "registryEntry"},
    {4, "registryKeys", "whole registry keys", "whole registry key", "registryKey"},
    {5, "startLinks", "Start-menu links", "Start-menu link", "startLink"},
    {6, "startFolders", "Start-menu folders", "Start-menu folder", "startFolder"},
    {7, "special", "special items", "special item", "special"},
    {8, "services", "services", "service", "service"},
};
inline constexpr size_t kItemKindCount = sizeof(kItemKinds) / sizeof(kItemKinds[0]);
inline constexpr size_t kSpecialKind = 6;  // index of the special items: they carry values

struct LogItem {
  std::string text;
  std::string value;  // only special items show theirs (for instance a base folder)
};

// The items of a component recorded under one brand qualifier (empty: without
// a brand; for a shared component: its one set of sections). The views show
// the brand a qualifier stands for (Brand::GetBrandName).
struct ItemGroup {
  std::string qualifier;
  std::vector<LogItem> items[kItemKindCount];

  bool empty() const {
    for (const auto& kind : items)
      if (!kind.empty()) return false;
    return true;
  }
};

struct ComponentNode {
  enum class Kind {
    Full,      // shown with its items and children
    SeeAbove,  // listed here too, shown in full where it first appears
    Cycle,     // lies above itself: not followed again
  };

  std::string name;
  Kind kind = Kind::Full;
  bool installed = false;  // what IsInstalled answers for the name
  bool shared = false;
  std::vector<std::string> installedBy;  // shared components: the qualifiers that linked them
  std::vector<ItemGroup> groups;         // branded: one per brand found; shared: one
  std::vector<ComponentNode> children;
  // Set when the tree is cut below this component (it stands at the depth
  // limit): the first child not shown, and how many levels lie below.
  std::string cutAt;
  size_t levelsCut = 0;
};

// The drivers recorded under one brand qualifier.
struct DriverGroup {
  std::string qualifier;
  std::vector<std::string> driverList;     // "DriverList"
  std::vector<std::string> driverListNew;  // "DriverListNew"
};

struct LogModel {
  ComponentNode root;
  bool componentView = false;  // limited to one component's subtree
  bool installed = true;       // the root lies below "Install"
  bool brandFiltered = false;
  std::string qualifier;             // the qualifier of the filter
  std::vector<DriverGroup> drivers;  // not part of a component view
};

#endif  // CORLOG_TOOLS_CORLOG_LOGMODEL_H
