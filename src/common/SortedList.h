// A list that keeps itself ordered as values are added, and that can refuse
// values equal to one it holds.
#ifndef CORLOG_COMMON_SORTEDLIST_H
#define CORLOG_COMMON_SORTEDLIST_H

#include <cstdint>
#include <list>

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

  virtual int Compare(const T& a, const T& b) const {
    if (a == b) return 0;
    return a < b ? -1 : 1;
  }

  uint32_t flags() const { return flags_; }

 private:
  uint32_t flags_;
};

#endif  // CORLOG_COMMON_SORTEDLIST_H
