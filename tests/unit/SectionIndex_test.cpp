// SectionIndex: names found in any spelling, and removals from runs of
// neighbouring entries, including runs that go on across the table's end.
#include "ini/SectionIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ini/IniSection.h"
#include "support/TestMemory.h"

namespace {

// Names whose hash puts them at one of the last places of the first table
// (16 entries): indexed together, they fill its end and go on at its start.
std::vector<std::string> NamesAtTheEnd(size_t count) {
  std::vector<std::string> names;
  for (int i = 0; names.size() < count; ++i) {
    std::string name = "Section" + std::to_string(i);
    if ((SectionIndex::Hash(name) & 15) >= 14) names.push_back(name);
  }
  return names;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return text;
}

TEST(SectionIndexTest, AnEntryRemovedFromARunAcrossTheEndLeavesEveryOtherFound) {
  const std::vector<std::string> names = NamesAtTheEnd(7);  // 7 of 16: the table does not grow
  std::vector<std::unique_ptr<IniSection>> sections;
  for (const std::string& name : names) sections.emplace_back(new IniSection(name));
  // Each entry removed first, then the rest one after another in turn, so
  // that holes open at every place of the run.
  for (size_t first = 0; first < names.size(); ++first) {
    SectionIndex index;
    for (const auto& section : sections) index.Put(section.get());
    ASSERT_EQ(index.size(), names.size());
    for (size_t k = 0; k < names.size(); ++k) {
      const size_t gone = (first + k) % names.size();
      index.Erase(Upper(names[gone]));
      EXPECT_EQ(index.Find(names[gone]), nullptr);
      for (size_t other = 0; other < names.size(); ++other) {
        bool removed = false;
        for (size_t j = 0; j <= k; ++j) removed = removed || other == (first + j) % names.size();
        EXPECT_EQ(index.Find(Upper(names[other])), removed ? nullptr : sections[other].get())
            << names[other] << " after removing " << k + 1 << " from " << names[first];
      }
    }
    EXPECT_EQ(index.size(), 0u);
  }
}

TEST(SectionIndexTest, PutReplacesTheEntryOfTheSameNameInAnySpelling) {
  IniSection first("Printer,Brand");
  IniSection second("PRINTER,brand");
  IniSection other("Other");
  SectionIndex index;
  EXPECT_EQ(index.Find("printer,brand"), nullptr);
  index.Erase("printer,brand");  // nothing to remove
  index.Put(&first);
  index.Put(&other);
  index.Put(&second);
  EXPECT_EQ(index.size(), 2u);
  EXPECT_EQ(index.Find("Printer,BRAND"), &second);
  EXPECT_EQ(index.Find("printer,brand "), nullptr);
  index.Erase("Printer,Brand");
  EXPECT_EQ(index.Find("printer,brand"), nullptr);
  EXPECT_EQ(index.Find("OTHER"), &other);
}

}  // namespace

// A table that cannot grow (a full heap) leaves the index as it was: the
// section that did not go in is not found, every other one is.
TEST(SectionIndexTest, ATableThatCannotGrowLeavesTheIndexAsItWas) {
  TestMemory memory;
  SectionIndex index(&memory);
  std::vector<std::unique_ptr<IniSection>> sections;
  for (int i = 0; i < 200; ++i) sections.emplace_back(new IniSection("Section" + std::to_string(i)));
  size_t in = 0;
  // The sections of the table of 256 entries, made when the 65th comes (after
  // its hashes, which are given back).
  memory.RefuseOnceOf(256 * sizeof(IniSection*));
  for (const auto& section : sections) {
    try {
      index.Put(section.get());
      ++in;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  ASSERT_TRUE(memory.Refused());
  ASSERT_EQ(in, 64u);
  EXPECT_EQ(index.size(), in);
  for (size_t i = 0; i < sections.size(); ++i)
    EXPECT_EQ(index.Find(sections[i]->GetName()), i < in ? sections[i].get() : nullptr) << i;
}
