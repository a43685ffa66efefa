// The ANSI code page conversions as the library relies on them, on the
// stand-in as on Windows (code page 1252): without best fit, a character the
// code page lacks becomes the default character and is reported.
#include <gtest/gtest.h>

#include <string>

#include "winapi/WinApi.h"

namespace {

using Wide = std::basic_string<WCHAR>;

struct Converted {
  int result;
  std::string bytes;
  BOOL usedDefault;
};

Converted NoBestFit(const Wide& text) {
  Converted out{0, std::string(16, '\0'), -1};
  out.result = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), static_cast<int>(text.size()),
                                   &out.bytes[0], static_cast<int>(out.bytes.size()), nullptr, &out.usedDefault);
  out.bytes.resize(out.result > 0 ? static_cast<size_t>(out.result) : 0);
  return out;
}

}  // namespace

TEST(CodePageTest, TheAnsiCodePageIs1252) { EXPECT_EQ(GetACP(), 1252u); }

TEST(CodePageTest, WithoutBestFitWhatTheCodePageLacksIsTheDefaultCharacterAndSaidSo) {
  struct Case {
    Wide text;
    std::string bytes;
    BOOL usedDefault;
  };
  const Case cases[] = {
      {Wide{'C', 0xE9, 0x20AC, 0x0178}, "C\xE9\x80\x9F", FALSE},  // Latin-1 and the 0x80-0x9F row
      {Wide{'a', 0x65E5}, "a?", TRUE},                             // CJK
      {Wide{0x0100}, "?", TRUE},                                   // best fit would give "A"
      {Wide{0x2212}, "?", TRUE},                                   // best fit would give "-"
      // One character beyond 16 bits: one "?" on the stand-in, one for each
      // half under Wine; either way only default characters.
      {Wide{0xD83D, 0xDE00}, "", TRUE},
      {Wide{0xD800, 'x'}, "?x", TRUE},                             // a lone surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Converted out = NoBestFit(c.text);
    if (c.bytes.empty()) {
      EXPECT_GT(out.result, 0);
      EXPECT_EQ(out.bytes, std::string(out.bytes.size(), '?'));
    } else {
      EXPECT_EQ(out.result, static_cast<int>(c.bytes.size()));
      EXPECT_EQ(out.bytes, c.bytes);
    }
    EXPECT_EQ(out.usedDefault, c.usedDefault);
  }
}

TEST(CodePageTest, EveryByteGoesToItsCharacterAndBack) {
  for (int byte = 1; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    WCHAR unit = 0;
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, &in, 1, &unit, 1), 1) << byte;
    Converted out = NoBestFit(Wide(1, unit));
    EXPECT_EQ(out.bytes, std::string(1, in)) << byte;
    EXPECT_FALSE(out.usedDefault) << byte;
  }
}
