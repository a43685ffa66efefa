// Writes what `corlog owner` answers: in text one line per owner found,
// "COMPONENT (brand B): KIND ITEM"; in JSON one document:
//
//   { "formatVersion": 2, "command": "owner", "items": [ { "query": "c:/fennel/studio.exe",
//       "match": false, "found": true, "owners": [ { "component": "Studio", "brand": "TARN",
//       "qualifier": "TARN_ZuzeDU", "kind": "files", "type": 1, "item": "C:\\Fennel\\studio.exe" } ] } ] }
//
// "kind" is the key `list` and `show` use for that kind of item, "type" the
// log's item type number, "item" the item as the log holds it.
#ifndef CORLOG_TOOLS_CORLOG_OWNERVIEW_H
#define CORLOG_TOOLS_CORLOG_OWNERVIEW_H

#include <ostream>
#include <string>
#include <vector>

#include "corlog/OwnerSearch.h"

class OwnerView {
 public:
  static void Text(const std::vector<OwnerQuery>& queries, std::ostream& out);
  // UTF-8, indented, with a line feed at its end.
  static std::string Json(const std::vector<OwnerQuery>& queries);
};

#endif  // CORLOG_TOOLS_CORLOG_OWNERVIEW_H
