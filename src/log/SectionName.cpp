/*
 * Recognises a component's sections by trying each suffix without regard to letter case, and cuts
 * child keys apart at their commas.
 */
#include "log/SectionName.h"

#include <string>

const std::vector<CStdString>& SectionName::Suffixes() {
  static const std::vector<CStdString> suffixes = {"", "_Files", "_Reg", "_Start", "_Special", "_Service"};
  return suffixes;
}

bool SectionName::IsSectionOf(const CStdString& name, const CStdString& component, bool* qualified,
                              CStdString* qualifier) {
  // No suffix is the start of another, and none starts with ",", so at most
  // one suffix fits.
  for (const CStdString& suffix : Suffixes()) {
    const CStdString base = component + suffix;
    if (name.EqualsNoCase(base)) {
      *qualified = false;
      qualifier->clear();
      return true;
    }
    // For component "Printer", "Printer_Files,A,B" fits the base "Printer_Files" and gives the
    // qualifier "A,B"; "Printer_FilesX" fails for want of the comma.
    if (name.size() > base.size() && name[base.size()] == ',' &&
        CStdString(name.substr(0, base.size())).EqualsNoCase(base)) {
      *qualified = true;
      *qualifier = name.substr(base.size() + 1);
      return true;
    }
  }
  // Without a match, both outputs keep what the caller put there.
  return false;
}

void SectionName::SplitChildKey(const CStdString& key, CStdString* name, CStdString* qualifier) {
  size_t comma = key.find(',');
  if (comma == std::string::npos) {
    *name = key;
    qualifier->clear();
  } else {
    *name = key.substr(0, comma);
    CStdString rest = key.substr(comma + 1);
    // A second comma ends the qualifier: "Printer , A ,B" gives "Printer" and "A".
    size_t next = rest.find(',');
    *qualifier = next == std::string::npos ? rest : CStdString(rest.substr(0, next));
    qualifier->Trim();
  }
  name->TrimRight();
}
