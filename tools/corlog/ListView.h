// Writes what `corlog list` shows: one line (or one JSON object) per
// component of the log, the log's own root and driver lists left out:
// installed or not, shared or its brands, and how many items of each kind.
//
//   { "formatVersion": 2, "components": [ { "name": "Sample Printer", "installed": true,
//       "shared": false, "brands": ["", "Corvane"], "qualifiers": ["", "Corvane_ZuzeDU"],
//       "counts": { "files": 3, "directories": 1, ..., "services": 0 } } ] }
#ifndef CORLOG_TOOLS_CORLOG_LISTVIEW_H
#define CORLOG_TOOLS_CORLOG_LISTVIEW_H

#include <ostream>
#include <string>
#include <vector>

#include "corlog/LogCatalog.h"

class ListView {
 public:
  static void Text(const std::vector<CatalogEntry>& entries, std::ostream& out);
  // UTF-8, indented, with a line feed at its end.
  static std::string Json(const std::vector<CatalogEntry>& entries);
};

#endif  // CORLOG_TOOLS_CORLOG_LISTVIEW_H
