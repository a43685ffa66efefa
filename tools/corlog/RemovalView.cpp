/*
 * Renders a list of removed entries as text lines or as one JSON document. Both forms switch on
 * the entry's what value, which also decides how its other fields are read: name is a component, a
 * section, a link's key or a driver, and section is a link's section or a driver's list. A new
 * kind of entry therefore needs a case in Line and another in Json.
 */
#include "corlog/RemovalView.h"

#include <nlohmann/json.hpp>

#include "corlog/JsonView.h"
#include "corlog/TextView.h"
#include "exports/Brand.h"

namespace {

using What = ComponentRemoval::Removed::What;

// The empty qualifier is handled first, because "brand " joined to TextView's word for it would
// read "brand none".
std::string BrandWords(const std::string& qualifier) {
  return qualifier.empty() ? std::string("no brand") : "brand " + TextView::BrandName(qualifier);
}

std::string Entries(size_t n) { return std::to_string(n) + (n == 1 ? " entry" : " entries"); }

std::string Utf8(const std::string& ansi) { return JsonView::Utf8(ansi); }
// Scripts get the name from Brand::GetBrandName, not the wording TextView uses for people.
std::string BrandName(const std::string& qualifier) { return JsonView::Utf8(Brand::GetBrandName(qualifier)); }

}  // namespace

std::string RemovalView::Line(const ComponentRemoval::Removed& removed) {
  switch (removed.what) {
    case What::Component:
      // ofBrand, not an empty qualifier, decides whether the parentheses appear, so a line can
      // also read "component X (no brand)".
      return "component " + removed.name + (removed.ofBrand ? " (" + BrandWords(removed.qualifier) + ")" : "");
    case What::InstalledBy:
      return "brand " + TextView::BrandName(removed.qualifier) + " from the brands that installed " + removed.name;
    case What::Section:
      return "section [" + removed.name + "] (" + Entries(removed.entries) + ")";
    case What::Link:
      return "link " + removed.section + " -> " + removed.name;
    case What::Driver:
      return "driver " + removed.name + " (" + removed.section + ", " + BrandWords(removed.qualifier) + ")";
  }
  // Reached only when what holds none of the values above; Text then prints its prefix with
  // nothing after it.
  return std::string();
}

void RemovalView::Text(const std::vector<ComponentRemoval::Removed>& removed, bool dryRun, std::ostream& out) {
  for (const ComponentRemoval::Removed& one : removed)
    out << (dryRun ? "would remove: " : "removed: ") << Line(one) << "\n";
  if (dryRun) out << "dry run: the log was not changed\n";
}

std::string RemovalView::Json(const std::vector<ComponentRemoval::Removed>& removed,
                              const std::vector<NotFound>& notFound, const std::string& component, bool brandGiven,
                              const std::string& qualifier, bool dryRun, bool changed) {
  using Json = nlohmann::ordered_json;
  Json list = Json::array();
  for (const ComponentRemoval::Removed& one : removed) {
    Json entry;
    switch (one.what) {
      case What::Component:
        entry["what"] = "component";
        entry["name"] = Utf8(one.name);
        // Null marks an entry without ofBrand, which is different from an entry of the empty
        // qualifier. Both arms are wrapped in Json because the conditional operator needs one
        // common type.
        entry["brand"] = one.ofBrand ? Json(BrandName(one.qualifier)) : Json(nullptr);
        entry["qualifier"] = one.ofBrand ? Json(Utf8(one.qualifier)) : Json(nullptr);
        break;
      case What::InstalledBy:
        entry["what"] = "installedBy";
        entry["component"] = Utf8(one.name);
        entry["brand"] = BrandName(one.qualifier);
        entry["qualifier"] = Utf8(one.qualifier);
        break;
      case What::Section:
        entry["what"] = "section";
        entry["section"] = Utf8(one.name);
        entry["entries"] = one.entries;
        break;
      case What::Link:
        entry["what"] = "link";
        entry["section"] = Utf8(one.section);
        entry["key"] = Utf8(one.name);
        break;
      case What::Driver:
        entry["what"] = "driver";
        entry["name"] = Utf8(one.name);
        entry["list"] = Utf8(one.section);
        entry["brand"] = BrandName(one.qualifier);
        entry["qualifier"] = Utf8(one.qualifier);
        break;
    }
    list.push_back(std::move(entry));
  }
  Json missing = Json::array();
  for (const NotFound& one : notFound)
    missing.push_back({{"what", one.driver ? "driver" : "component"}, {"name", Utf8(one.name)}});
  Json document;
  document["formatVersion"] = JsonView::kFormatVersion;
  document["command"] = "remove";
  document["component"] = component.empty() ? Json(nullptr) : Json(Utf8(component));
  // brandGiven keeps a brand that was not asked for (null) apart from one given with an empty
  // qualifier, which is still written as a string.
  document["brand"] = brandGiven ? Json(BrandName(qualifier)) : Json(nullptr);
  document["qualifier"] = brandGiven ? Json(Utf8(qualifier)) : Json(nullptr);
  document["dryRun"] = dryRun;
  document["changed"] = changed;
  document["removed"] = std::move(list);
  document["notFound"] = std::move(missing);
  return document.dump(2) + "\n";
}
