#include "corlog/VerifyView.h"

#include <nlohmann/json.hpp>

#include "corlog/JsonView.h"
#include "corlog/LogModel.h"
#include "corlog/TextView.h"
#include "exports/Brand.h"

void VerifyView::Text(const std::vector<Missing>& missing, size_t checked, std::ostream& out) {
  for (const Missing& one : missing) {
    out << one.component;
    if (!one.qualifier.empty()) out << " (brand " << TextView::BrandName(one.qualifier) << ")";
    out << ": missing " << kItemKinds[one.kind].singular << " " << one.item << "\n";
  }
  out << checked << (checked == 1 ? " item" : " items") << " checked, " << missing.size() << " missing\n";
}

std::string VerifyView::Json(const std::vector<Missing>& missing, size_t checked, const std::string& component) {
  using Json = nlohmann::ordered_json;
  Json items = Json::array();
  for (const Missing& one : missing)
    items.push_back({{"component", JsonView::Utf8(one.component)},
                     {"brand", JsonView::Utf8(Brand::GetBrandName(one.qualifier))},
                     {"qualifier", JsonView::Utf8(one.qualifier)},
                     {"kind", kItemKinds[one.kind].jsonKind},
                     {"item", JsonView::Utf8(one.item)}});
  Json document;
  document["formatVersion"] = JsonView::kFormatVersion;
  document["command"] = "verify";
  document["component"] = component.empty() ? Json(nullptr) : Json(JsonView::Utf8(component));
  document["checked"] = checked;
  document["missing"] = missing.size();
  document["items"] = std::move(items);
  return document.dump(2) + "\n";
}
