// The recording cycle that every recording export runs: under the
// machine-wide mutex, read "CorFiles.usr", record one item, write it back.
#ifndef CORLOG_EXPORTS_RECORDINGCYCLE_H
#define CORLOG_EXPORTS_RECORDINGCYCLE_H

#include <cstdint>

#include "common/CStdString.h"
#include "system/PathObject.h"

class RecordingCycle {
 public:
  // 1 when the mutex was obtained (the item was then recorded as far as it
  // could be), 0 otherwise.
  static int RecordItem(int32_t type, const CStdString& component, const CStdString& item,
                        const CStdString& qualifier);
  // The driver cycle: sets the driver name to "1" in the list's "_Special" section.
  static int RecordDriver(const CStdString& list, const CStdString& driver, const CStdString& qualifier);

  // The log path of each cycle kind, made at its first use in the process.
  static const PathObject& ItemLogPath();
  static const PathObject& DriverLogPath();
};

#endif  // CORLOG_EXPORTS_RECORDINGCYCLE_H
