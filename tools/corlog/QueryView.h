// Writes the answers of the library's two queries as `corlog installed
// --json` and `corlog drivers --json` give them to scripts, each one JSON
// document that says also whether the query could consolidate the log:
//
//   { "formatVersion": 2, "command": "installed", "component": "Sample Printer",
//     "installed": true, "consolidated": true, "note": null }
//   { "formatVersion": 2, "command": "drivers", "brand": "OEM", "qualifier": "OEM_ZuzeDU",
//     "withNewList": false, "drivers": ["Laser 100", "Laser 200"], "consolidated": true, "note": null }
//
// "consolidated" false: the answer comes from the logs as they are, and
// "note" says why they could not be consolidated (the line stderr gives).
#ifndef CORLOG_TOOLS_CORLOG_QUERYVIEW_H
#define CORLOG_TOOLS_CORLOG_QUERYVIEW_H

#include <string>
#include <vector>

class QueryView {
 public:
  // note: empty when the log was consolidated.
  static std::string Installed(const std::string& component, bool installed, const std::string& note);
  static std::string Drivers(const std::string& qualifier, bool withNewList, const std::vector<std::string>& drivers,
                             const std::string& note);
};

#endif  // CORLOG_TOOLS_CORLOG_QUERYVIEW_H
