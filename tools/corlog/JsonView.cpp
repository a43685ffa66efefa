#include "corlog/JsonView.h"

#include <nlohmann/json.hpp>

#include <vector>

#include "corlog/TextCodec.h"
#include "exports/Brand.h"
#include "winapi/WinApi.h"

namespace {

using Json = nlohmann::ordered_json;


Json Texts(const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const std::string& text : texts) list.push_back(JsonView::Utf8(text));
  return list;
}

std::string BrandName(const std::string& qualifier) { return JsonView::Utf8(Brand::GetBrandName(qualifier)); }

Json BrandNames(const std::vector<std::string>& qualifiers) {
  Json list = Json::array();
  for (const std::string& qualifier : qualifiers) list.push_back(BrandName(qualifier));
  return list;
}

// These strings are part of the document that scripts read. Full leaves the switch by break and
// shares the final return, which also gives the function a result for a value outside the enum.
const char* KindName(ComponentNode::Kind kind) {
  switch (kind) {
    case ComponentNode::Kind::SeeAbove:
      return "listedAbove";
    case ComponentNode::Kind::Cycle:
      return "cycle";
    case ComponentNode::Kind::Full:
      break;
  }
  return "full";
}

Json Group(const ItemGroup& group) {
  Json json;
  json["brand"] = BrandName(group.qualifier);
  json["qualifier"] = JsonView::Utf8(group.qualifier);
  // Each kind gets its key even when it has no items, so a reader finds an empty array and not a
  // missing field.
  for (size_t k = 0; k < kItemKindCount; ++k) {
    Json items = Json::array();
    for (const LogItem& item : group.items[k]) {
      // Special items carry a value and become objects; the other kinds are plain strings.
      if (k == kSpecialKind)
        items.push_back({{"name", JsonView::Utf8(item.text)}, {"value", JsonView::Utf8(item.value)}});
      else
        items.push_back(JsonView::Utf8(item.text));
    }
    json[kItemKinds[k].jsonName] = std::move(items);
  }
  return json;
}

Json Node(const ComponentNode& node) {
  Json json;
  json["name"] = JsonView::Utf8(node.name);
  json["kind"] = KindName(node.kind);
  json["installed"] = node.installed;
  // A repeated or cyclic component ends here with three fields. Readers must test "kind" before
  // they look for items or children.
  if (node.kind != ComponentNode::Kind::Full) return json;
  json["shared"] = node.shared;
  json["installedBy"] = BrandNames(node.installedBy);
  json["installedByQualifiers"] = Texts(node.installedBy);
  std::vector<std::string> qualifiers;  // a shared component's one set of sections has no brand
  if (!node.shared)
    for (const ItemGroup& group : node.groups) qualifiers.push_back(group.qualifier);
  json["brands"] = BrandNames(qualifiers);
  json["qualifiers"] = Texts(qualifiers);
  Json groups = Json::array();
  for (const ItemGroup& group : node.groups) groups.push_back(Group(group));
  json["items"] = std::move(groups);
  Json children = Json::array();
  for (const ComponentNode& child : node.children) children.push_back(Node(child));
  json["children"] = std::move(children);
  // An empty cutAt means that the tree was not cut at this node, and the field is then left out
  // altogether.
  if (!node.cutAt.empty())
    json["cutBelow"] = {{"component", JsonView::Utf8(node.cutAt)}, {"levels", node.levelsCut}};
  return json;
}

}  // namespace

std::string JsonView::Utf8(const std::string& ansi) {
  if (ansi.empty()) return ansi;
  const int length = static_cast<int>(ansi.size());
  int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
  std::vector<WCHAR> wide(units > 0 ? units : 0);
  if (units <= 0 || MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, wide.data(), units) != units) {
    // Not convertible: keep the ASCII and mark every other byte as unknown.
    std::string out;
    for (unsigned char c : ansi) TextCodec::AppendUtf8(out, c < 0x80 ? c : 0xFFFD);
    return out;
  }
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t code = static_cast<uint16_t>(wide[i]);
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < wide.size()) {
      uint32_t low = static_cast<uint16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;  // a lone surrogate
    TextCodec::AppendUtf8(out, code);
  }
  return out;
}

std::string JsonView::Write(const LogModel& model) {
  Json json;
  json["formatVersion"] = kFormatVersion;
  json["component"] = Utf8(model.root.name);
  json["installed"] = model.installed;
  // Null means that no brand filter was set. A filter on the empty qualifier gives a string
  // instead, so the two cases stay distinct.
  json["brand"] = model.brandFiltered ? Json(BrandName(model.qualifier)) : Json(nullptr);
  json["qualifier"] = model.brandFiltered ? Json(Utf8(model.qualifier)) : Json(nullptr);
  json["tree"] = Node(model.root);
  if (!model.componentView) {
    Json drivers = Json::array();
    for (const DriverGroup& group : model.drivers)
      drivers.push_back({{"brand", BrandName(group.qualifier)},
                         {"qualifier", Utf8(group.qualifier)},
                         {"driverList", Texts(group.driverList)},
                         {"driverListNew", Texts(group.driverListNew)}});
    json["drivers"] = std::move(drivers);
  }
  return json.dump(2) + "\n";
}
