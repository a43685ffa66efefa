#include "corlog/ListEntries.h"

#include <cstdint>

#include "common/CStdString.h"
#include "corlog/CommandLine.h"
#include "log/UninstallLog.h"

const char ListEntries::kDriverType[] = "driver";
const char ListEntries::kNewListDriverType[] = "driver-new";

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (true) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// What add --type takes, and the two driver types of a list.
std::string TypeChoices() {
  return CommandLine::ItemTypeChoices() + ", " + ListEntries::kDriverType + ", " + ListEntries::kNewListDriverType;
}

}  // namespace

bool ListEntries::FromRecordLine(const std::string& line, RecordingCycle::Entry& entry, std::string& why) {
  const std::vector<std::string> fields = Fields(line);
  if (fields.size() < 3 || fields.size() > 4) {
    why = "has " + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
          " where TYPE<TAB>COMPONENT<TAB>ITEM[<TAB>BRAND] takes 3 or 4";
    return false;
  }
  const std::string& typeText = fields[0];
  const CStdString component(fields[1].c_str());
  const CStdString item(fields[2].c_str());
  const CStdString brand(fields.size() == 4 ? fields[3].c_str() : "");
  const bool firstList = CStdString(typeText.c_str()).EqualsNoCase(kDriverType);
  const bool driver = firstList || CStdString(typeText.c_str()).EqualsNoCase(kNewListDriverType);
  // An empty field is an unset variable of the script that wrote the list,
  // never a name: refused as the command line refuses it.
  if (item.empty()) {
    why = "has an empty ITEM";
    return false;
  }
  if (!driver && component.empty()) {
    why = "has an empty COMPONENT";
    return false;
  }
  if (driver) {
    // A driver belongs to a brand's list, not to a component.
    if (!component.empty()) {
      why = "names the component \"" + fields[1] + "\" for a driver: leave COMPONENT empty";
      return false;
    }
    entry = RecordingCycle::Entry::OfDriverName(item, brand, firstList ? 0 : 1);
    return true;
  }
  int32_t type = 0;
  if (!CommandLine::ParseItemType(typeText, type)) {
    why = "has the unknown item type \"" + typeText + "\" (" + TypeChoices() + ")";
    return false;
  }
  entry = RecordingCycle::Entry::OfAnyItem(component, item, type, brand);
  return true;
}

bool ListEntries::Make(const ToolOptions& options, const std::vector<ListFile::Line>& lines,
                       const std::string& listName, std::vector<RecordingCycle::Entry>& entries,
                       std::string& error) {
  using Command = ToolOptions::Command;
  using Entry = RecordingCycle::Entry;
  entries.clear();
  entries.reserve(lines.size());
  // Read as the exports read their text arguments.
  const CStdString component(options.component.c_str());
  const CStdString brand(options.brand.c_str());
  for (const ListFile::Line& line : lines) {
    const CStdString text(line.text.c_str());
    Entry entry;
    std::string why;
    switch (options.command) {
      case Command::AddFile:
        entry = Entry::OfItem(UninstallLog::ItemFile, component, text, CStdString());
        break;
      case Command::AddDirectory:
        entry = Entry::OfItem(UninstallLog::ItemDirectory, component, text, CStdString());
        break;
      case Command::AddRegistry:
        entry = Entry::OfItem(UninstallLog::ItemRegistry, component, text, CStdString());
        break;
      case Command::AddKey:
        entry = Entry::OfItem(UninstallLog::ItemWholeRegistryKey, component, text, CStdString());
        break;
      case Command::Add:
        entry = Entry::OfAnyItem(component, text, options.type, brand);
        break;
      case Command::AddDriver:
        entry = Entry::OfDriverName(text, brand, options.newList ? 1 : 0);
        break;
      case Command::Record:
        if (!FromRecordLine(line.text, entry, why)) {
          error = "line " + std::to_string(line.number) + " of " + listName + " " + why;
          return false;
        }
        break;
      default:
        error = "this command records no list";
        return false;
    }
    entries.push_back(entry);
  }
  return true;
}
