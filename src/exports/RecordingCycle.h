// The recording cycle that every recording export runs: under the
// machine-wide lock, read "CorFiles.usr", record the items, write it back.
// One cycle records one item or many: each item as its own cycle would have
// recorded it, so that N items in one cycle leave the very bytes of N cycles
// of one item in the same order, for the price of one read and one write.
// All or nothing: a refused item fails the cycle before anything is written.
// A cycle that records nothing leaves the file untouched.
#ifndef CORLOG_EXPORTS_RECORDINGCYCLE_H
#define CORLOG_EXPORTS_RECORDINGCYCLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/CStdString.h"
#include "exports/RecordingResult.h"
#include "system/PathObject.h"

class RecordingCycle {
 public:
  static const char kFirstDriverList[];   // "DriverList"
  static const char kSecondDriverList[];  // "DriverListNew"

  // One item of a cycle: an item of a component's section, or a driver name
  // set to "1" in a driver list's "_Special" section.
  struct Entry {
    bool driver = false;
    int32_t type = 0;       // the item type (a driver: special)
    CStdString component;   // the component, or the driver list
    CStdString item;        // the item, or the driver name
    CStdString qualifier;   // the brand qualifier; empty: none

    static Entry OfItem(int32_t type, const CStdString& component, const CStdString& item,
                        const CStdString& qualifier);
    static Entry OfDriver(const CStdString& list, const CStdString& driver, const CStdString& qualifier);
    // The generic add's and the driver export's rules, as RecordAnyItem and
    // RecordDriverName apply them.
    static Entry OfAnyItem(const CStdString& component, const CStdString& item, int32_t itemType,
                           const CStdString& brand);
    static Entry OfDriverName(const CStdString& driver, const CStdString& brand, int32_t listSelector);
  };

  // Records every entry, in order, in one cycle: one lock, one read, one
  // write. Every entry is checked as its own cycle would check it before the
  // log is written; the first one refused fails the whole cycle (its index
  // in *refusedEntry) and the file stays as it was. Recorded when at least
  // one entry was recorded, NothingToRecord when none had a section to record
  // in; no entries at all touch nothing (not even the lock) and give
  // NothingToRecord. The single-item calls below are this cycle of one entry.
  static RecordingResult RecordAll(const std::vector<Entry>& entries, size_t* refusedEntry = nullptr);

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
