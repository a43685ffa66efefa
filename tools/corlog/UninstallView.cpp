#include "corlog/UninstallView.h"

#include <nlohmann/json.hpp>

#include "corlog/JsonView.h"
#include "corlog/LogModel.h"
#include "corlog/TextView.h"
#include "exports/Brand.h"

namespace {

struct Counts {
  size_t removed = 0, scheduled = 0, kept = 0, refused = 0, failed = 0;
};

Counts Count(const std::vector<UninstallItem>& items) {
  Counts counts;
  for (const UninstallItem& item : items) {
    switch (item.action) {
      case UninstallItem::Action::Remove:
      case UninstallItem::Action::Removed:
        ++counts.removed;
        break;
      case UninstallItem::Action::Scheduled:
        ++counts.scheduled;
        break;
      case UninstallItem::Action::Kept:
        ++counts.kept;
        break;
      case UninstallItem::Action::Refused:
        ++counts.refused;
        break;
      case UninstallItem::Action::Failed:
        ++counts.failed;
        break;
    }
  }
  return counts;
}

}  // namespace

const char* UninstallView::Verb(UninstallItem::Action action, bool dryRun) {
  switch (action) {
    case UninstallItem::Action::Remove:
      return dryRun ? "would remove" : "removed";
    case UninstallItem::Action::Removed:
      return "removed";
    case UninstallItem::Action::Scheduled:
      return "scheduled";
    case UninstallItem::Action::Kept:
      return dryRun ? "would keep" : "kept";
    case UninstallItem::Action::Refused:
      return dryRun ? "would refuse" : "refused";
    case UninstallItem::Action::Failed:
      return "failed";
  }
  return "";
}

const char* UninstallView::JsonAction(UninstallItem::Action action, bool dryRun) {
  switch (action) {
    case UninstallItem::Action::Remove:
      return dryRun ? "remove" : "removed";
    case UninstallItem::Action::Removed:
      return "removed";
    case UninstallItem::Action::Scheduled:
      return "scheduled";
    case UninstallItem::Action::Kept:
      return dryRun ? "keep" : "kept";
    case UninstallItem::Action::Refused:
      return dryRun ? "refuse" : "refused";
    case UninstallItem::Action::Failed:
      return "failed";
  }
  return "";
}

void UninstallView::Text(const std::vector<UninstallItem>& items, bool dryRun, std::ostream& out) {
  for (const UninstallItem& item : items) {
    out << Verb(item.action, dryRun) << " " << kItemKinds[item.kind].singular << " " << item.text;
    if (!item.detail.empty()) out << " (" << item.detail << ")";
    out << "\n";
  }
  // Refused items are kept, as far as the machine is concerned.
  const Counts counts = Count(items);
  out << (dryRun ? "would be: " : "") << counts.removed << " removed, " << counts.scheduled << " scheduled, "
      << counts.kept + counts.refused << " kept, " << counts.failed << " failed\n";
  if (dryRun) out << "dry run: nothing was changed\n";
}

std::string UninstallView::Json(const std::vector<UninstallItem>& items, const std::string& component,
                                bool brandGiven, const std::string& qualifier, bool dryRun, bool complete) {
  using Json = nlohmann::ordered_json;
  auto text = [](const std::string& ansi) { return JsonView::Utf8(ansi); };
  Json document;
  document["formatVersion"] = JsonView::kFormatVersion;
  document["command"] = "uninstall";
  document["component"] = text(component);
  // "" for no brand, as in every document ("none" is the text view's word).
  document["brand"] = brandGiven ? Json(text(Brand::GetBrandName(qualifier))) : Json(nullptr);
  document["qualifier"] = brandGiven ? Json(text(qualifier)) : Json(nullptr);
  document["dryRun"] = dryRun;
  document["complete"] = complete;
  Json list = Json::array();
  for (const UninstallItem& item : items) {
    Json entry;
    entry["kind"] = kItemKinds[item.kind].jsonKind;
    entry["item"] = text(item.text);
    entry["component"] = text(item.component);
    entry["brand"] = item.qualifier.empty() ? std::string() : text(TextView::BrandName(item.qualifier));
    entry["qualifier"] = text(item.qualifier);
    entry["action"] = JsonAction(item.action, dryRun);
    entry["reason"] = item.reason.empty() ? Json(nullptr) : Json(item.reason);
    entry["detail"] = item.detail.empty() ? Json(nullptr) : Json(text(item.detail));
    entry["error"] = item.error == 0 ? Json(nullptr) : Json(item.error);
    entry["staysRecorded"] = item.staysRecorded;
    list.push_back(std::move(entry));
  }
  document["items"] = std::move(list);
  const Counts counts = Count(items);
  document["summary"] = {{"removed", counts.removed},
                         {"scheduled", counts.scheduled},
                         {"kept", counts.kept},
                         {"refused", counts.refused},
                         {"failed", counts.failed}};
  return document.dump(2) + "\n";
}
