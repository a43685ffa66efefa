// Wide text to the ANSI code page (1252) and back: nothing is ever replaced,
// and a refusal names the first character the code page lacks.
#include <gtest/gtest.h>

#include <string>

#include "common/WideText.h"

namespace {

using Wide = std::basic_string<WCHAR>;

}  // namespace

TEST(WideTextTest, TextTheCodePageHoldsConvertsExactly) {
  CStdString ansi;
  uint32_t refused = 0;
  const Wide path{'C', ':', '\\', 'C', 'a', 'f', 0xE9, '\\', 'n', 'a', 0xEF, 'v', 'e', 0x20AC};
  ASSERT_TRUE(WideText::ToAnsi(path.c_str(), &ansi, &refused));
  EXPECT_EQ(ansi, "C:\\Caf\xE9\\na\xEFve\x80");
  Wide back;
  ASSERT_TRUE(WideText::FromAnsi(ansi, &back));
  EXPECT_EQ(back, path);
  ansi = "kept";
  ASSERT_TRUE(WideText::ToAnsi(nullptr, &ansi, &refused));  // null: the empty text
  EXPECT_EQ(ansi, "");
}

TEST(WideTextTest, EveryByteOfTheCodePageComesBackAsItWas) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  Wide wide;
  ASSERT_TRUE(WideText::FromAnsi(all, &wide));
  CStdString ansi;
  uint32_t refused = 0;
  ASSERT_TRUE(WideText::ToAnsi(wide.c_str(), &ansi, &refused));
  EXPECT_EQ(ansi, all);
}

TEST(WideTextTest, ARefusalNamesTheFirstCharacterTheCodePageLacks) {
  struct Case {
    Wide text;
    uint32_t refused;
    const char* name;
  };
  const Case cases[] = {
      {Wide{'C', ':', '\\', 0xE9, '\\', 0x65E5, 0x672C}, 0x65E5, "U+65E5"},  // after a 1252 letter
      {Wide{'x', 0x0100}, 0x0100, "U+0100"},                                // best fit: "A"
      {Wide{0x2212, 0x65E5}, 0x2212, "U+2212"},                             // best fit: "-"
      {Wide{'a', 0xD83D, 0xDE00}, 0x1F600, "U+1F600"},                      // a pair is one character
      {Wide{0xD800, 'a'}, 0xD800, "U+D800"},                                // half of a pair
      {Wide{'a', 0xDC00}, 0xDC00, "U+DC00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStdString ansi("kept");
    uint32_t refused = 0;
    EXPECT_FALSE(WideText::ToAnsi(c.text.c_str(), &ansi, &refused));
    EXPECT_EQ(refused, c.refused);
    EXPECT_EQ(WideText::CharacterName(refused), c.name);
    EXPECT_EQ(ansi, "kept");
  }
}
