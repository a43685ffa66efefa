// The library's case-insensitive order (CStdString::CompareNoCase) for texts
// looked at where they lie: the keys of a section, listed or walked without
// a copy of each.
#ifndef CORLOG_COMMON_FOLDEDORDER_H
#define CORLOG_COMMON_FOLDEDORDER_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "common/CStdString.h"

class FoldedOrder {
 public:
  // For texts that hold no NUL.
  static bool Before(std::string_view a, std::string_view b) {
    return CStdString::CompareNoCase(a.data(), a.size(), b.data(), b.size()) < 0;
  }
  static bool Same(std::string_view a, std::string_view b) {
    return CStdString::EqualsNoCase(a.data(), a.size(), b.data(), b.size());
  }
  // Sorts texts[from, end) stably. The library writes its lists in order, so
  // only the part from where the order breaks is sorted, then merged with
  // the part before it: one pass for a list already in order.
  static void SortFrom(std::vector<std::string_view>& texts, size_t from);
};

#endif  // CORLOG_COMMON_FOLDEDORDER_H
