// A list that keeps itself ordered as values are added, and that can refuse
// values equal to one it holds.
#ifndef CORLOG_COMMON_SORTEDLIST_H
#define CORLOG_COMMON_SORTEDLIST_H

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <list>
#include <vector>

template <typename T>
class SortedList : public std::list<T> {
 public:
  static constexpr uint32_t kUnique = 0x1;
  static constexpr uint32_t kCaseSensitive = 0x10;

  explicit SortedList(uint32_t flags = kUnique) : flags_(flags) {}
  virtual ~SortedList() = default;
  SortedList(const SortedList&) = default;
  SortedList& operator=(const SortedList&) = default;

  // Inserts before the first element that sorts after the value; with the
  // unique flag a value equal to one held is refused (false).
  bool Add(const T& value) {
    for (auto it = this->begin(); it != this->end(); ++it) {
      int order = Compare(value, *it);
      if (order < 0) {
        this->insert(it, value);
        return true;
      }
      if (order == 0) {
        if (flags_ & kUnique) return false;
        this->insert(it, value);
        return true;
      }
    }
    this->push_back(value);
    return true;
  }

  // Adds every value of the range, with the same result as calling Add for
  // each in turn, but in n log n instead of n squared: the values are sorted
  // (stably, so that of equal values the first added comes first) and merged
  // into the list in one pass. That needs the list in order, as Add keeps
  // it; a list that was appended to out of order takes the values one by one.
  template <typename Iterator>
  void AddAll(Iterator first, Iterator last) {
    AddAll(std::vector<T>(first, last));
  }
  void AddAll(std::vector<T> values) {
    if (!(flags_ & kUnique) || !InOrder()) {
      for (const T& value : values) Add(value);
      return;
    }
    auto before = [this](const T& a, const T& b) { return Compare(a, b) < 0; };
    // Values that come in order, as a sorted list's do, need no sort; those
    // after the ordered start are sorted apart and merged in, which keeps
    // equal values in the order they came, as a stable sort of all does.
    auto ordered = std::is_sorted_until(values.begin(), values.end(), before);
    if (ordered != values.end()) {
      std::stable_sort(ordered, values.end(), before);
      std::inplace_merge(values.begin(), ordered, values.end(), before);
    }
    auto it = this->begin();
    const T* previous = nullptr;  // the last value taken: in the list now
    for (T& value : values) {
      if (previous != nullptr && Compare(value, *previous) == 0) continue;  // a later equal one
      while (it != this->end() && Compare(value, *it) > 0) ++it;
      if (it != this->end() && Compare(value, *it) == 0) {  // the list holds it
        previous = &*it;
        continue;
      }
      previous = &*this->insert(it, std::move(value));
    }
  }

  virtual int Compare(const T& a, const T& b) const {
    if (a == b) return 0;
    return a < b ? -1 : 1;
  }

  uint32_t flags() const { return flags_; }

 private:
  // Each element sorts after the one before it, as Add leaves a unique list.
  bool InOrder() const {
    if (this->empty()) return true;
    for (auto it = this->begin(), next = std::next(it); next != this->end(); ++it, ++next) {
      if (Compare(*it, *next) >= 0) return false;
    }
    return true;
  }

  uint32_t flags_;
};

#endif  // CORLOG_COMMON_SORTEDLIST_H
