// Driver lists as a log may hold them, and the text GetAllDriverNamesEx
// gives for each, made here without the library's order: A-Z lowered, bytes
// compared as signed values, each name once in the spelling met first, the
// first list's before the second's. Shared by the unit and the export tests.
#ifndef CORLOG_TESTS_SUPPORT_DRIVERLISTCASES_H
#define CORLOG_TESTS_SUPPORT_DRIVERLISTCASES_H

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using DriverList = std::optional<std::vector<std::string>>;  // nullopt: the section is not there

struct DriverListCase {
  std::string name;
  DriverList first, second;  // the keys in the order the log holds them
};

inline std::string FoldedName(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

inline bool FoldedNameBefore(const std::string& a, const std::string& b) {
  const std::string x = FoldedName(a), y = FoldedName(b);
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
    return static_cast<signed char>(p) < static_cast<signed char>(q);
  });
}

inline std::string ExpectedDriverNames(const DriverListCase& c, bool withSecond) {
  std::vector<std::string> names;
  if (c.first) names = *c.first;
  if (withSecond && c.second) names.insert(names.end(), c.second->begin(), c.second->end());
  std::stable_sort(names.begin(), names.end(), FoldedNameBefore);
  std::string text;
  std::string previous;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0 && FoldedName(names[i]) == previous) continue;
    previous = FoldedName(names[i]);
    text += names[i] + "\n";
  }
  return text;
}

// Names of one long prefix, in order, their case alternating: the words
// compared eight bytes at a time differ by case alone up to the number.
inline std::vector<std::string> PrefixedNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof(name), i % 2 == 0 ? "Bench Printer Series %05d" : "BENCH PRINTER series %05d", i);
    names.push_back(name);
  }
  return names;
}

inline std::vector<DriverListCase> DriverListCases() {
  using V = std::vector<std::string>;
  const V prefixed = PrefixedNames(40);
  const V reversed(prefixed.rbegin(), prefixed.rend());
  V swapped = prefixed;  // in order but for one pair in the middle
  std::swap(swapped[20], swapped[21]);
  return {
      {"in order", V{"Alpha", "beta", "Gamma"}, std::nullopt},
      {"in order with the case mixed", V{"a", "B", "c", "D"}, std::nullopt},
      {"out of order", V{"beta", "Alpha", "Gamma"}, std::nullopt},
      {"out of order at the last name", V{"A", "b", "C", "d", "a0"}, std::nullopt},
      {"in byte order, out of the folded order", V{"B", "a"}, std::nullopt},
      {"in unsigned order, out of the signed order", V{"A", "\xE9" "clair"}, std::nullopt},
      {"in the signed folded order", V{"\xE9" "clair", "_z", "A", "b"}, std::nullopt},
      {"each prefix before the longer name", V{"ab", "ABC", "abcd"}, std::nullopt},
      {"a longer name before its prefix", V{"abc", "ab"}, std::nullopt},
      {"long shared prefixes in order", prefixed, std::nullopt},
      {"long shared prefixes reversed", reversed, std::nullopt},
      {"long shared prefixes, one pair swapped", swapped, std::nullopt},
      {"long prefixes differing by case after them",
       V{"Bench Printer 00000 Series B", "bench printer 00000 series a"}, std::nullopt},
      {"case variants across the lists", V{"Alpha", "Gamma"}, V{"ALPHA", "beta", "gamma"}},
      {"second list out of order", V{"a", "c"}, V{"D", "b", "C"}},
      {"second list holds the first", V{"a", "B"}, V{"A", "b"}},
      {"first list empty, second out of order", V{}, V{"b", "a"}},
      {"first list empty, second in order", V{}, V{"a", "B"}},
      {"first list missing", std::nullopt, V{"Alpha", "beta"}},
      {"first list missing, second out of order", std::nullopt, reversed},
      {"second list empty, first out of order", V{"b", "A"}, V{}},
      {"second list empty, first in order", V{"A", "b"}, V{}},
      {"both lists empty", V{}, V{}},
      {"both lists missing", std::nullopt, std::nullopt},
  };
}

}  // namespace testing_support

#endif  // CORLOG_TESTS_SUPPORT_DRIVERLISTCASES_H
