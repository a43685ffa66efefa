// DriverNameText: the list written straight from a section in order and the
// list sorted and merged give the same bytes for every shape of the lists,
// and a room that is not given is no text.
#include "exports/DriverNameText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ini/IniSection.h"
#include "support/DriverListCases.h"

using testing_support::DriverList;
using testing_support::DriverListCase;

namespace {

std::unique_ptr<IniSection> Section(const char* name, const DriverList& keys) {
  if (!keys) return nullptr;
  auto section = std::make_unique<IniSection>(name);
  for (const std::string& key : *keys) EXPECT_TRUE(section->SetValue(key, "1")) << key;
  return section;
}

using Writer = char* (*)(const IniSection*, const IniSection*, const DriverNameText::Room&);

// The text a writer gave, and the sizes it asked room for.
struct Written {
  bool given = false;
  std::string text;
  std::vector<size_t> asked;
};

Written Write(Writer writer, const IniSection* first, const IniSection* second) {
  Written written;
  std::string room;
  char* text = writer(first, second, [&](size_t size) {
    written.asked.push_back(size);
    room.assign(size + 1, '\x7F');  // no NUL where the writer must put one
    return &room[0];
  });
  written.given = text != nullptr;
  if (text != nullptr) {
    EXPECT_EQ(text, room.data());
    written.text = text;  // up to the NUL it wrote
    EXPECT_EQ(written.text.size() + 1, room.size()) << "the NUL ends the room";
  }
  return written;
}

}  // namespace

TEST(DriverNameText, BothWaysGiveTheReferenceForEveryShapeOfTheLists) {
  for (const DriverListCase& c : testing_support::DriverListCases()) {
    const auto first = Section("DriverList_Special", c.first);
    const auto second = Section("DriverListNew_Special", c.second);
    for (bool withSecond : {false, true}) {
      SCOPED_TRACE(c.name + (withSecond ? ", both lists" : ", first list"));
      const std::string expected = testing_support::ExpectedDriverNames(c, withSecond);
      const IniSection* joined = withSecond ? second.get() : nullptr;
      for (Writer writer : {&DriverNameText::Write, &DriverNameText::WriteSorted}) {
        const Written written = Write(writer, first.get(), joined);
        EXPECT_TRUE(written.given);
        EXPECT_EQ(written.text, expected);
        EXPECT_EQ(written.asked, std::vector<size_t>{expected.size()});
      }
    }
  }
}

TEST(DriverNameText, NoRoomIsNoText) {
  const auto inOrder = Section("DriverList_Special", std::vector<std::string>{"a", "B"});
  const auto outOfOrder = Section("DriverListNew_Special", std::vector<std::string>{"c", "A"});
  struct Shape {
    const char* name;
    const IniSection* first;
    const IniSection* second;
  };
  for (const Shape& shape : {Shape{"one list in order", inOrder.get(), nullptr},
                             Shape{"one list out of order", outOfOrder.get(), nullptr},
                             Shape{"two lists", inOrder.get(), outOfOrder.get()}, Shape{"no list", nullptr, nullptr}}) {
    SCOPED_TRACE(shape.name);
    for (Writer writer : {&DriverNameText::Write, &DriverNameText::WriteSorted}) {
      int asked = 0;
      EXPECT_EQ(writer(shape.first, shape.second,
                       [&](size_t) -> char* {
                         ++asked;
                         return nullptr;
                       }),
                nullptr);
      EXPECT_EQ(asked, 1);
    }
  }
}
