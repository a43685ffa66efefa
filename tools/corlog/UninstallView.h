// Writes what `corlog uninstall` planned or did: one line per item
// ("removed file X", "kept file X (also recorded by Y)", or with a dry run
// "would remove file X"), then the counts; or one JSON document for scripts:
//
//   { "formatVersion": 2, "command": "uninstall", "component": "Sample Printer",
//     "brand": null, "qualifier": null, "dryRun": false, "complete": true,
//     "items": [ { "kind": "file", "item": "C:\\...", "component": "Sample Printer",
//                  "brand": "", "qualifier": "", "action": "removed", "reason": null,
//                  "detail": null, "error": null, "staysRecorded": false } ],
//     "summary": { "removed": 1, "scheduled": 0, "kept": 0, "refused": 0, "failed": 0 } }
//
// A dry run's actions are "remove", "keep" and "refuse"; an outcome's are
// "removed", "scheduled", "kept", "refused" and "failed".
#ifndef CORLOG_TOOLS_CORLOG_UNINSTALLVIEW_H
#define CORLOG_TOOLS_CORLOG_UNINSTALLVIEW_H

#include <ostream>
#include <string>
#include <vector>

#include "corlog/UninstallItem.h"

class UninstallView {
 public:
  static void Text(const std::vector<UninstallItem>& items, bool dryRun, std::ostream& out);
  // brandGiven false: "brand" and "qualifier" are null.
  static std::string Json(const std::vector<UninstallItem>& items, const std::string& component, bool brandGiven,
                          const std::string& qualifier, bool dryRun, bool complete);

 private:
  static const char* Verb(UninstallItem::Action action, bool dryRun);
  static const char* JsonAction(UninstallItem::Action action, bool dryRun);
};

#endif  // CORLOG_TOOLS_CORLOG_UNINSTALLVIEW_H
