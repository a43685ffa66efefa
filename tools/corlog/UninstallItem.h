// One item of `corlog uninstall`: what the log recorded (which component,
// under which brand, in which section), what is planned or was done with it
// on the machine, and whether its record stays in the log. Plain data, made
// by UninstallPlan, acted on by ItemRemoval, written by UninstallView.
#ifndef CORLOG_TOOLS_CORLOG_UNINSTALLITEM_H
#define CORLOG_TOOLS_CORLOG_UNINSTALLITEM_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/CStdString.h"

struct UninstallItem {
  enum class Action {
    Remove,     // planned: to be removed (what a dry run ends with)
    Removed,    // gone from the machine (or it was not there)
    Scheduled,  // in use: deleted at the next start of Windows
    Kept,       // left on the machine on purpose: another component's, shared, not empty, or nothing to remove
    Refused,    // may not be touched (a protected place, not an absolute path...)
    Failed,     // could not be removed
  };

  size_t kind = 0;  // index into kItemKinds
  std::string text;
  std::string component;
  std::string qualifier;  // of the section that records it ("" for none)
  CStdString section;     // the section of the log that records it

  Action action = Action::Remove;
  std::string reason;  // a fixed word for scripts, empty when there is none
  std::string detail;  // the same for people: what the line shows in parentheses
  uint32_t error = 0;  // the Windows error code of a failure (0: none)
  bool staysRecorded = false;  // the record stays in the log, with its component
};

#endif  // CORLOG_TOOLS_CORLOG_UNINSTALLITEM_H
