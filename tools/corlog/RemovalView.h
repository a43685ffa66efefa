// Writes what `corlog remove` took out of the log, or would with a dry run:
// one line per thing removed ("removed: component X", "removed: section [X]
// (3 entries)", "removed: link Install -> X", "removed: driver D (DriverList,
// brand OEM)", "removed: brand B from the brands that installed X"); or one
// JSON document for scripts:
//
//   { "formatVersion": 2, "command": "remove", "component": "Sample Printer",
//     "brand": null, "qualifier": null, "dryRun": false, "changed": true,
//     "removed": [ { "what": "component", "name": "Sample Printer", "brand": null, "qualifier": null },
//                  { "what": "section", "section": "Sample Printer_Files", "entries": 3 },
//                  { "what": "link", "section": "Install", "key": "Sample Printer" },
//                  { "what": "driver", "name": "Laser", "list": "DriverList", "brand": "OEM",
//                    "qualifier": "OEM_ZuzeDU" },
//                  { "what": "installedBy", "component": "Runtime", "brand": "OEM", "qualifier": "OEM_ZuzeDU" } ],
//     "notFound": [ { "what": "driver", "name": "No Such Driver" } ] }
#ifndef CORLOG_TOOLS_CORLOG_REMOVALVIEW_H
#define CORLOG_TOOLS_CORLOG_REMOVALVIEW_H

#include <ostream>
#include <string>
#include <vector>

#include "corlog/ComponentRemoval.h"

class RemovalView {
 public:
  // What was asked for and not found in the log: the component, or a driver.
  struct NotFound {
    bool driver;
    std::string name;
  };

  static void Text(const std::vector<ComponentRemoval::Removed>& removed, bool dryRun, std::ostream& out);
  // component empty (only drivers asked for), brandGiven false: null in the
  // document. changed: the log was saved without what went.
  static std::string Json(const std::vector<ComponentRemoval::Removed>& removed,
                          const std::vector<NotFound>& notFound, const std::string& component, bool brandGiven,
                          const std::string& qualifier, bool dryRun, bool changed);

 private:
  static std::string Line(const ComponentRemoval::Removed& removed);
};

#endif  // CORLOG_TOOLS_CORLOG_REMOVALVIEW_H
