// Writes the model of `corlog show` as one JSON document for scripts. The
// log's texts are ANSI; the document is UTF-8, as JSON requires.
//
//   { "component": "Install", "installed": true, "brand": null,
//     "tree": { "name": "Install", "kind": "full", "shared": true, "installedBy": [],
//               "brands": [""], "items": [ { "brand": "", "files": [...], ...,
//               "special": [ { "name": ..., "value": ... } ], "services": [...] } ],
//               "children": [ ... ] },
//     "drivers": [ { "brand": "Corvane_ZuzeDU", "driverList": [...], "driverListNew": [...] } ] }
//
// A node of kind "listedAbove" or "cycle" has only its name and kind; a view of
// one component has no "drivers".
#ifndef CORLOG_TOOLS_CORLOG_JSONVIEW_H
#define CORLOG_TOOLS_CORLOG_JSONVIEW_H

#include <string>

#include "corlog/LogModel.h"

class JsonView {
 public:
  // The document, indented, with a line feed at its end.
  static std::string Write(const LogModel& model);

  // ANSI text (the system's code page) as UTF-8.
  static std::string Utf8(const std::string& ansi);
};

#endif  // CORLOG_TOOLS_CORLOG_JSONVIEW_H
