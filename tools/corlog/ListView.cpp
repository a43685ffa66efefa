/*
 * Presents the catalog entries as text lines or as one JSON document. Both forms skip the log's
 * bookkeeping names and take brands and item counts from the entry's own Qualifiers and Count, so
 * they agree on what they report. The text form leaves out what is empty, while the JSON form
 * keeps its fields the same for each component.
 */
#include "corlog/ListView.h"

#include <nlohmann/json.hpp>

#include "corlog/JsonView.h"
#include "corlog/LogModel.h"
#include "corlog/TextView.h"
#include "exports/Brand.h"

void ListView::Text(const std::vector<CatalogEntry>& entries, std::ostream& out) {
  for (const CatalogEntry& entry : entries) {
    if (LogCatalog::IsBookkeeping(entry.name)) continue;
    out << entry.name << ": " << (entry.installed ? "installed" : "not installed") << "; ";
    const std::vector<std::string> qualifiers = entry.Qualifiers();
    // An entry can lack groups when its name is known only from a link. Shared entries go on, as
    // they are described by who installed them.
    if (!entry.shared && entry.groups.empty()) {
      out << "nothing recorded\n";
      continue;
    }
    if (entry.shared) {
      out << "shared";
      // The lead-in belongs to the first name, so a shared component without recorded installers
      // prints just "shared".
      for (size_t i = 0; i < qualifiers.size(); ++i)
        out << (i == 0 ? ", installed by " : ", ") << TextView::BrandName(qualifiers[i]);
    } else {
      out << "brands: ";
      for (size_t i = 0; i < qualifiers.size(); ++i) out << (i == 0 ? "" : ", ") << TextView::BrandName(qualifiers[i]);
    }
    std::string counts;
    for (size_t k = 0; k < kItemKindCount; ++k) {
      const size_t n = entry.Count(k);
      if (n == 0) continue;
      // Builds text such as "3 files, 1 directory": the separator depends on whether counts
      // already holds something, since kinds with no items are skipped.
      counts += (counts.empty() ? "" : ", ") + std::to_string(n) + " " +
                (n == 1 ? kItemKinds[k].singular : kItemKinds[k].label);
    }
    out << "; " << (counts.empty() ? std::string("no items") : counts) << "\n";
  }
}

std::string ListView::Json(const std::vector<CatalogEntry>& entries) {
  using Json = nlohmann::ordered_json;
  Json components = Json::array();
  for (const CatalogEntry& entry : entries) {
    if (LogCatalog::IsBookkeeping(entry.name)) continue;
    Json brands = Json::array();
    Json qualifiers = Json::array();
    for (const std::string& qualifier : entry.Qualifiers()) {
      brands.push_back(JsonView::Utf8(Brand::GetBrandName(qualifier)));
      qualifiers.push_back(JsonView::Utf8(qualifier));
    }
    Json counts = Json::object();
    // Zero counts are written too, so scripts can read any kind without testing for its key.
    for (size_t k = 0; k < kItemKindCount; ++k) counts[kItemKinds[k].jsonName] = entry.Count(k);
    components.push_back({{"name", JsonView::Utf8(entry.name)},
                          {"installed", entry.installed},
                          {"shared", entry.shared},
                          {"brands", std::move(brands)},
                          {"qualifiers", std::move(qualifiers)},
                          {"counts", std::move(counts)}});
  }
  Json document;
  // The version number is shared with JsonView, so raising it there changes this document as well.
  document["formatVersion"] = JsonView::kFormatVersion;
  document["components"] = std::move(components);
  return document.dump(2) + "\n";
}
