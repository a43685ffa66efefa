// Writes what `corlog verify` found: one line per recorded item that no
// longer exists ("App (brand OEM): missing file C:\..."), then the counts
// ("4 items checked, 1 missing"); or one JSON document for scripts:
//
//   { "formatVersion": 2, "command": "verify", "component": "App", "checked": 4, "missing": 1,
//     "items": [ { "component": "App", "brand": "OEM", "qualifier": "OEM_ZuzeDU",
//                  "kind": "file", "item": "C:\\Program Files\\App\\a.dll" } ] }
//
// "component" is null when every component was checked.
#ifndef CORLOG_TOOLS_CORLOG_VERIFYVIEW_H
#define CORLOG_TOOLS_CORLOG_VERIFYVIEW_H

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

class VerifyView {
 public:
  // A recorded item that is not on the machine.
  struct Missing {
    std::string component;  // as the log spells it
    std::string qualifier;  // of the group it was recorded in; empty: none
    size_t kind;            // index into kItemKinds
    std::string item;
  };

  static void Text(const std::vector<Missing>& missing, size_t checked, std::ostream& out);
  // component: the one asked for; empty: every component (null in the document).
  static std::string Json(const std::vector<Missing>& missing, size_t checked, const std::string& component);
};

#endif  // CORLOG_TOOLS_CORLOG_VERIFYVIEW_H
