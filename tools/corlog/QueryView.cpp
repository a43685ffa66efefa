/*
 * Builds a query's JSON answer in three steps: Start writes the version and command, the public
 * method adds its own fields, and End adds the consolidation outcome and serialises. The document
 * is an ordered_json, so the order of these steps is the order of the keys.
 */
#include "corlog/QueryView.h"

#include <nlohmann/json.hpp>

#include "corlog/JsonView.h"
#include "exports/Brand.h"

namespace {

using Json = nlohmann::ordered_json;

Json Start(const char* command) {
  Json document;
  document["formatVersion"] = JsonView::kFormatVersion;
  document["command"] = command;
  return document;
}

// The note alone carries the outcome: empty gives consolidated true and a null note, other text
// gives false and is written out.
std::string End(Json& document, const std::string& note) {
  document["consolidated"] = note.empty();
  document["note"] = note.empty() ? Json(nullptr) : Json(JsonView::Utf8(note));
  return document.dump(2) + "\n";
}

}  // namespace

std::string QueryView::Installed(const std::string& component, bool installed, const std::string& note) {
  Json document = Start("installed");
  document["component"] = JsonView::Utf8(component);
  document["installed"] = installed;
  return End(document, note);
}

std::string QueryView::Drivers(const std::string& qualifier, bool withNewList,
                               const std::vector<std::string>& drivers, const std::string& note) {
  Json document = Start("drivers");
  document["brand"] = JsonView::Utf8(Brand::GetBrandName(qualifier));
  document["qualifier"] = JsonView::Utf8(qualifier);
  document["withNewList"] = withNewList;
  Json names = Json::array();
  for (const std::string& driver : drivers) names.push_back(JsonView::Utf8(driver));
  document["drivers"] = std::move(names);
  return End(document, note);
}
