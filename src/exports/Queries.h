// The two queries behind IsInstalled and GetAllDriverNamesEx: each
// consolidates first, then answers from the merged log. The outcome of the
// consolidation (whether the lock was had, whether the log was saved) is
// given to callers that want to report it.
#ifndef CORLOG_EXPORTS_QUERIES_H
#define CORLOG_EXPORTS_QUERIES_H

#include <cstdint>

#include "common/CStdString.h"
#include "exports/DriverNameText.h"
#include "log/Consolidation.h"

class Queries {
 public:
  // The component is looked up after the consolidation (an export has read
  // its argument already: here it is a text).
  // Where a log is there but could not be read, neither answers from the
  // rest: false and an empty text, with the outcome saying why.
  static bool IsInstalled(const char* component, Consolidation::Outcome* outcome = nullptr);
  // Each driver name of the brand followed by a line feed, sorted, each once
  // (DriverNameText); with list selector 1 the second list joins the first.
  // The text goes into the room and is returned there, ended by a NUL; null
  // when there is no answer (the room is not asked for then) or the room was
  // not given.
  static char* DriverNames(const CStdString& brand, int32_t listSelector, const DriverNameText::Room& room,
                           Consolidation::Outcome* outcome = nullptr);
  // The same text as a string: empty when there is no answer.
  static CStdString DriverNames(const CStdString& brand, int32_t listSelector,
                                Consolidation::Outcome* outcome = nullptr);
};

#endif  // CORLOG_EXPORTS_QUERIES_H
