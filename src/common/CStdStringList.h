// The sorted list of texts: unique and case-insensitive everywhere in the library.
#ifndef CORLOG_COMMON_CSTDSTRINGLIST_H
#define CORLOG_COMMON_CSTDSTRINGLIST_H

#include "common/CStdString.h"
#include "common/SortedList.h"

class CStdStringList : public SortedList<CStdString> {
 public:
  explicit CStdStringList(uint32_t flags = kUnique) : SortedList<CStdString>(flags) {}

  // With kCaseSensitive the standard string order; otherwise the library's
  // case-insensitive comparison.
  int Compare(const CStdString& a, const CStdString& b) const override;
};

#endif  // CORLOG_COMMON_CSTDSTRINGLIST_H
