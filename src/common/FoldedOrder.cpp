/*
 * Orders the tail of a vector of views in place.
 */
#include "common/FoldedOrder.h"

#include <algorithm>
#include <iterator>

void FoldedOrder::SortFrom(std::vector<std::string_view>& texts, size_t from) {
  const auto begin = texts.begin() + static_cast<std::ptrdiff_t>(from);
  // For b, d, a, c the ordered run is b, d; the rest becomes a, c and merges in.
  const auto ordered = std::is_sorted_until(begin, texts.end(), Before);
  if (ordered == texts.end()) return;
  std::stable_sort(ordered, texts.end(), Before);
  std::inplace_merge(begin, ordered, texts.end(), Before);
}
