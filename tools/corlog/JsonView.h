// Writes the model of `corlog show` as one JSON document for scripts. The
// log's texts are ANSI; the document is UTF-8, as JSON requires.
//
//   { "formatVersion": 2, "component": "Install", "installed": true,
//     "brand": null, "qualifier": null,
//     "tree": { "name": "Install", "kind": "full", "installed": false, "shared": true,
//               "installedBy": [], "installedByQualifiers": [], "brands": [], "qualifiers": [],
//               "items": [ { "brand": "Corvane", "qualifier": "Corvane_ZuzeDU", "files": [...], ...,
//               "special": [ { "name": ..., "value": ... } ], "services": [...] } ],
//               "children": [ ... ], "cutBelow": { "component": "A101", "levels": 19899 } },
//     "drivers": [ { "brand": "Corvane", "qualifier": "Corvane_ZuzeDU", "driverList": [...],
//                    "driverListNew": [...] } ] }
//
// Brands are given by name ("Corvane", "OEM"; "" for none), qualifiers as the
// log holds them. A node of kind "listedAbove" or "cycle" has only its name,
// kind and installed flag; a view of one component has no "drivers". The tree
// goes LogView::kMaxShownDepth levels down; a node there that links more has
// "cutBelow" (the first component not shown, and the levels below), and
// only such a node has it.
#ifndef CORLOG_TOOLS_CORLOG_JSONVIEW_H
#define CORLOG_TOOLS_CORLOG_JSONVIEW_H

#include <string>

#include "corlog/LogModel.h"

class JsonView {
 public:
  // Raised whenever a field changes meaning or goes away.
  static constexpr int kFormatVersion = 2;

  // The document, indented, with a line feed at its end.
  static std::string Write(const LogModel& model);

  // ANSI text (the system's code page) as UTF-8.
  static std::string Utf8(const std::string& ansi);
};

#endif  // CORLOG_TOOLS_CORLOG_JSONVIEW_H
