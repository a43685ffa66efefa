/*
 * Gives the list the comparison that decides both order and equality.
 */
#include "common/CStdStringList.h"

int CStdStringList::Compare(const CStdString& a, const CStdString& b) const {
  if (flags() & kCaseSensitive) return a.compare(b);
  return CStdString::CompareNoCase(a.c_str(), b.c_str());
}
