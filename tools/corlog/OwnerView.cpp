/*
 * Turns finished owner queries into output, as lines on a stream or as one JSON string. Both
 * methods walk the queries and the hits inside them, and take the words for a hit's kind from
 * kItemKinds, so hit.kind must be a valid index into that table.
 */
#include "corlog/OwnerView.h"

#include <nlohmann/json.hpp>

#include "corlog/JsonView.h"
#include "corlog/LogModel.h"
#include "corlog/TextView.h"
#include "exports/Brand.h"

void OwnerView::Text(const std::vector<OwnerQuery>& queries, std::ostream& out) {
  for (const OwnerQuery& query : queries) {
    // A query without owners prints no line here, while Json keeps it with found false and an
    // empty owners array.
    for (const OwnerHit& hit : query.owners) {
      out << hit.component;
      if (!hit.qualifier.empty()) out << " (brand " << TextView::BrandName(hit.qualifier) << ")";
      out << ": " << kItemKinds[hit.kind].singular << " " << hit.item << "\n";
    }
  }
}

std::string OwnerView::Json(const std::vector<OwnerQuery>& queries) {
  using Json = nlohmann::ordered_json;
  Json items = Json::array();
  for (const OwnerQuery& query : queries) {
    Json owners = Json::array();
    for (const OwnerHit& hit : query.owners)
      owners.push_back({{"component", JsonView::Utf8(hit.component)},
                        {"brand", JsonView::Utf8(Brand::GetBrandName(hit.qualifier))},
                        {"qualifier", JsonView::Utf8(hit.qualifier)},
                        {"kind", kItemKinds[hit.kind].jsonName},
                        {"type", kItemKinds[hit.kind].type},
                        {"item", JsonView::Utf8(hit.item)}});
    items.push_back({{"query", JsonView::Utf8(query.text)},
                     {"match", query.pattern},
                     {"found", !query.owners.empty()},
                     {"owners", std::move(owners)}});
  }
  Json document;
  document["formatVersion"] = JsonView::kFormatVersion;
  document["command"] = "owner";
  document["items"] = std::move(items);
  // dump throws on a string that is not valid UTF-8, which is why the ANSI texts pass through
  // JsonView::Utf8 first.
  return document.dump(2) + "\n";
}
