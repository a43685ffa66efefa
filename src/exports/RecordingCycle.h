// The recording cycle that every recording export runs: under the
// machine-wide lock, read "CorFiles.usr", record one item, write it back.
// A cycle that records nothing leaves the file untouched.
#ifndef CORLOG_EXPORTS_RECORDINGCYCLE_H
#define CORLOG_EXPORTS_RECORDINGCYCLE_H

#include <cstdint>

#include "common/CStdString.h"
#include "exports/RecordingResult.h"
#include "system/PathObject.h"

class RecordingCycle {
 public:
  static const char kFirstDriverList[];   // "DriverList"
  static const char kSecondDriverList[];  // "DriverListNew"

  static RecordingResult RecordItem(int32_t type, const CStdString& component, const CStdString& item,
                                    const CStdString& qualifier);
  // The driver cycle: sets the driver name to "1" in the list's "_Special" section.
  static RecordingResult RecordDriver(const CStdString& list, const CStdString& driver,
                                      const CStdString& qualifier);

  // What the generic add and the driver export record, from their arguments
  // as converted: the brand rule, the generic add's type mapping (0 to 7 stay,
  // every other value, taken unsigned, is special) and the list selector (1:
  // the second list, anything else the first).
  static RecordingResult RecordAnyItem(const CStdString& component, const CStdString& item, int32_t itemType,
                                       const CStdString& brand);
  static RecordingResult RecordDriverName(const CStdString& driver, const CStdString& brand,
                                          int32_t listSelector);

  // The log path of each cycle kind, made at its first use in the process.
  static const PathObject& ItemLogPath();
  static const PathObject& DriverLogPath();
};

#endif  // CORLOG_EXPORTS_RECORDINGCYCLE_H
