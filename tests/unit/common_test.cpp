// The shared text types: CStdString, its comparison and formatting, Tokenizer
// and the sorted string list.
#include <gtest/gtest.h>

#include <memory_resource>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/CStdString.h"
#include "common/CStdStringList.h"
#include "common/FoldedOrder.h"
#include "common/RetainedMemory.h"
#include "support/TestMemory.h"
#include "common/Tokenizer.h"

namespace {

std::vector<std::string> Elements(const CStdString& text, char delimiter, unsigned options) {
  Tokenizer tokens(text, delimiter, options);
  std::vector<std::string> out;
  CStdString element;
  while (tokens.next(element)) out.push_back(element);
  return out;
}

std::vector<std::string> Items(const CStdStringList& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

}  // namespace

TEST(CStdStringTest, NullPointerIsEmptyAndTextIsCopied) {
  const char* none = nullptr;
  EXPECT_EQ(CStdString(none), "");
  char buffer[] = "C:\\x";
  CStdString copy(buffer);
  buffer[0] = 'D';
  EXPECT_EQ(copy, "C:\\x");
}

TEST(CStdStringTest, CompareNoCaseFoldsOnlyAsciiLettersAndComparesSigned) {
  EXPECT_EQ(CStdString::CompareNoCase("Setup", "SETUP"), 0);
  EXPECT_LT(CStdString::CompareNoCase("abc", "abd"), 0);
  EXPECT_LT(CStdString::CompareNoCase("ab", "abc"), 0);  // a prefix sorts first
  EXPECT_GT(CStdString::CompareNoCase("b", "A"), 0);
  // Bytes from 0x80 are negative as signed values and do not fold.
  EXPECT_LT(CStdString::CompareNoCase("\xC4", "a"), 0);
  EXPECT_NE(CStdString::CompareNoCase("\xC4", "\xE4"), 0);
  EXPECT_EQ(CStdString::CompareNoCase("a", "b"), 'a' - 'b');
}

TEST(CStdStringTest, CompareAndEqualsNoCaseOfKnownLengthsGiveWhatTheTextCompareGives) {
  // Pairs that differ before, at and after the eight bytes passed over at
  // once, in letter case only, in high bytes, and where one is a prefix.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"", ""}, {"", "a"}, {"A", "a"}, {"abc", "abd"}, {"ab", "abc"},
      {"Bench Printer 00001", "Bench Printer 00002"}, {"Bench Printer 00001", "BENCH PRINTER 00001"},
      {"Bench Printer 0000", "Bench Printer 00001"}, {"12345678", "12345678"}, {"12345678", "1234567"},
      {"1234567X", "1234567y"}, {"1234567Y", "1234567x"}, {"abcdefgh\xC4", "ABCDEFGHa"},
      {"abcdefghij", "abcdefgHIJ"}, {"abcdefgh[", "ABCDEFGHa"}, {"abcdefgh_", "abcdefghA"},
      {"\xE4" "bcdefghijklmnopq", "\xC4" "BCDEFGHIJKLMNOPQ"}, {"0123456701234567z", "0123456701234567Z"},
  };
  auto sign = [](int n) { return (n > 0) - (n < 0); };
  for (const auto& pair : pairs) {
    for (int swap = 0; swap < 2; ++swap) {
      const std::string& a = swap ? pair.second : pair.first;
      const std::string& b = swap ? pair.first : pair.second;
      EXPECT_EQ(sign(CStdString::CompareNoCase(a.data(), a.size(), b.data(), b.size())),
                sign(CStdString::CompareNoCase(a.c_str(), b.c_str())))
          << a << " / " << b;
      EXPECT_EQ(CStdString::EqualsNoCase(a.data(), a.size(), b.data(), b.size()),
                CStdString::CompareNoCase(a.c_str(), b.c_str()) == 0)
          << a << " / " << b;
    }
  }
}

TEST(CStdStringTest, TrimRemovesCLocaleWhiteSpaceOnly) {
  CStdString text(" \t\r\n\v\fx y\xA0 \r");
  text.Trim();
  EXPECT_EQ(text, "x y\xA0");
}

TEST(CStdStringTest, FormatKeepsWholeTextsAndCutsBeyondTheLastCapacity) {
  EXPECT_EQ(CStdString::Format("%s=%d", "Key", -3), "Key=-3");
  std::string mid(7000, 'm');  // needs the third capacity
  EXPECT_EQ(CStdString::Format("%s", mid.c_str()), mid);
  std::string huge(50000, 'h');
  CStdString cut = CStdString::Format("%s!", huge.c_str());
  EXPECT_EQ(cut.size(), CStdString::kMaxFormatted);
  EXPECT_EQ(cut, huge.substr(0, CStdString::kMaxFormatted));
}

TEST(CStdStringTest, PrintableNamesLineBreaksInEachStyle) {
  const struct {
    std::string text;
    const char* escaped;
    std::string bracketed;
  } cases[] = {
      {"C:\\plain path", "C:\\plain path", "C:\\plain path"},
      {"a\r\nb", "a\\r\\nb", "a<CR><LF>b"},
      {std::string("x\0y\n", 4), "x\\0y\\n", std::string("x\0y<LF>", 7)},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CStdString(c.text).Printable(CStdString::PrintEscaped), c.escaped);
    EXPECT_EQ(CStdString(c.text).Printable(CStdString::PrintBracketed), c.bracketed);
  }
}

TEST(TokenizerTest, CommaListsWithLeadingBlanksOption) {
  const unsigned skip = Tokenizer::kSkipLeadingBlanks;
  EXPECT_EQ(Elements("A, B", ',', skip), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Elements("  A  ,  B  ", ',', skip), (std::vector<std::string>{"A", "B  "}));
  EXPECT_EQ(Elements("A,", ',', skip), (std::vector<std::string>{"A"}));
  EXPECT_EQ(Elements("A,,B", ',', skip), (std::vector<std::string>{"A", "", "B"}));
  EXPECT_EQ(Elements("", ',', skip), (std::vector<std::string>{}));
  EXPECT_EQ(Elements("   ", ',', skip), (std::vector<std::string>{}));
}

TEST(TokenizerTest, DottedVersionWithoutOptions) {
  EXPECT_EQ(Elements("4.10.2222", '.', 0), (std::vector<std::string>{"4", "10", "2222"}));
  EXPECT_EQ(Elements("6", '.', 0), (std::vector<std::string>{"6"}));
}

TEST(CStdStringListTest, UniqueCaseInsensitiveKeepsFirstSpelling) {
  CStdStringList list(CStdStringList::kUnique);
  EXPECT_TRUE(list.Add("beta"));
  EXPECT_TRUE(list.Add("Alpha"));
  EXPECT_FALSE(list.Add("alpha"));
  EXPECT_TRUE(list.Add("gamma"));
  EXPECT_EQ(Items(list), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
}

TEST(CStdStringListTest, HighBytesSortBeforeAsciiAndPrefixesFirst) {
  CStdStringList list;
  EXPECT_TRUE(list.Add("abc"));
  EXPECT_TRUE(list.Add("ab"));
  EXPECT_TRUE(list.Add("\xE9t\xE9"));
  EXPECT_TRUE(list.Add("0"));
  EXPECT_EQ(Items(list), (std::vector<std::string>{"\xE9t\xE9", "0", "ab", "abc"}));
}

TEST(CStdStringListTest, FlagsChooseUniquenessAndCase) {
  CStdStringList many(0);
  EXPECT_TRUE(many.Add("x"));
  EXPECT_TRUE(many.Add("X"));
  EXPECT_EQ(many.size(), 2u);
  EXPECT_EQ(many.front(), "X");  // an equal value goes before the one held

  CStdStringList exact(CStdStringList::kUnique | CStdStringList::kCaseSensitive);
  EXPECT_TRUE(exact.Add("b"));
  EXPECT_TRUE(exact.Add("B"));
  EXPECT_FALSE(exact.Add("b"));
  EXPECT_EQ(Items(exact), (std::vector<std::string>{"B", "b"}));

  SortedList<CStdString> plain;
  EXPECT_TRUE(plain.Add("b"));
  EXPECT_TRUE(plain.Add("a"));
  EXPECT_FALSE(plain.Add("a"));
  EXPECT_EQ(plain.front(), "a");
}

TEST(CStdStringListTest, AddAllGivesWhatAddingOneByOneGives) {
  const std::vector<std::string> held[] = {{}, {"beta", "delta"}, {"\xE9", "Alpha", "ab", "zeta"}};
  const std::vector<std::string> added[] = {
      {},
      {"gamma", "Beta", "alpha", "ALPHA", "ab", "abc", "a", "\xE9t\xE9", "0", "beta", "Zeta", "zz"},
      {"x", "X", "x", "y", "Y"},
      {"delta", "Delta", "alpha"},
  };
  for (const auto& start : held) {
    for (const auto& values : added) {
      CStdStringList oneByOne;
      CStdStringList atOnce;
      for (const std::string& v : start) {
        oneByOne.Add(v);
        atOnce.Add(v);
      }
      for (const std::string& v : values) oneByOne.Add(v);
      atOnce.AddAll(values.begin(), values.end());
      EXPECT_EQ(Items(atOnce), Items(oneByOne)) << values.size() << " values onto " << start.size();
    }
  }
  // A list appended to out of order still gets what Add gives.
  CStdStringList oneByOne;
  CStdStringList atOnce;
  for (CStdStringList* list : {&oneByOne, &atOnce}) {
    list->push_back("m");
    list->push_back("c");
  }
  const std::vector<std::string> values{"d", "a", "n", "C"};
  for (const std::string& v : values) oneByOne.Add(v);
  atOnce.AddAll(values.begin(), values.end());
  EXPECT_EQ(Items(atOnce), Items(oneByOne));
}

// Texts that differ only in the case of A-Z hash alike at every length
// (whole words of eight bytes and the rest), and a different byte tells.
TEST(CStdStringHashTest, TextsEqualWithoutCaseHashAlike) {
  const std::string upper = "C:\\PROGRAM FILES\\BENCH\\FILE0000003.DLL";
  for (size_t length = 0; length <= upper.size(); ++length) {
    const CStdString a = upper.substr(0, length);
    const CStdString b = CStdString(a).MakeLower();
    EXPECT_EQ(CStdString::HashNoCase(a.data(), a.size()), CStdString::HashNoCase(b.data(), b.size())) << a;
  }
  EXPECT_NE(CStdString::HashNoCase("file0001.dll", 12), CStdString::HashNoCase("file0002.dll", 12));
}

// Every length, on both sides of each way the copy takes (bytes, words, the
// C run-time), at every offset within a word: exactly the bytes asked for,
// and nothing next to them.
TEST(CStdStringTest, CopyBytesCopiesExactlyTheBytesAskedFor) {
  std::string source(100, '\0');
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('A' + i % 50);
  for (size_t length = 0; length <= 80; ++length) {
    for (size_t offset = 0; offset < 8; ++offset) {
      std::string target(length + 16, '#');
      CStdString::CopyBytes(&target[offset], source.data() + offset, length);
      std::string expected(length + 16, '#');
      expected.replace(offset, length, source, offset, length);
      ASSERT_EQ(target, expected) << "length " << length << ", offset " << offset;
    }
  }
}

// Sorting from a place: the part before it stays as it is; the rest comes
// out in the folded order, texts that differ only in case in the order they
// came, whether the part was in order, broken late, or not at all.
TEST(FoldedOrderTest, SortFromOrdersTheRestStablyAndLeavesThePartBefore) {
  struct Case {
    std::vector<std::string> texts;
    size_t from;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{"a", "B", "c"}, 0, {"a", "B", "c"}},
      {{"a", "b", "D", "c", "C"}, 0, {"a", "b", "c", "C", "D"}},
      {{"z", "Y", "x", "X"}, 0, {"x", "X", "Y", "z"}},
      {{"z", "m", "b", "A", "a"}, 2, {"z", "m", "A", "a", "b"}},
      {{"ab", "a", "abc"}, 0, {"a", "ab", "abc"}},
      {{}, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> views(c.texts.begin(), c.texts.end());
    FoldedOrder::SortFrom(views, c.from);
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()), c.expected) << testing::PrintToString(c.texts);
  }
}


// Blocks given back between Hold and Trim wait for a request of their very
// size; at any other time, and at Trim, they go back to the heap at once, so
// that nothing lies idle between calls.
TEST(RetainedMemoryTest, KeepsWhatIsGivenBackOnlyWhileHoldingAndForItsOwnSize) {
  TestMemory heap;
  {
    RetainedMemory memory(&heap);
    void* block = memory.allocate(4096, 16);
    memory.deallocate(block, 4096, 16);
    EXPECT_EQ(heap.freed, 1) << "given back without a hold";

    memory.Hold();
    block = memory.allocate(4096, 16);
    void* other = memory.allocate(8192, 16);
    memory.deallocate(block, 4096, 16);
    memory.deallocate(other, 8192, 16);
    EXPECT_EQ(heap.freed, 1);
    EXPECT_EQ(memory.allocate(4096, 16), block);
    EXPECT_EQ(heap.allocated, 3);
    void* aligned = memory.allocate(8192, 64);  // another alignment: not the block kept
    EXPECT_NE(aligned, other);
    EXPECT_EQ(heap.allocated, 4);

    memory.Trim();
    EXPECT_EQ(heap.freed, 2);  // the block of 8192 bytes nobody took
    memory.deallocate(block, 4096, 16);
    memory.deallocate(aligned, 8192, 64);
    EXPECT_EQ(heap.freed, 4) << "given back after the trim";
  }
  EXPECT_EQ(heap.allocated, heap.freed);
}

// A hold made for a rebuild ends with it, however the rebuild ends: a
// document that throws while it is built leaves nothing held.
TEST(RetainedMemoryTest, AHoldingTrimsWhenItEndsOrGoes) {
  TestMemory heap;
  RetainedMemory memory(&heap);
  void* block = memory.allocate(4096, 16);
  try {
    RetainedMemory::Holding holding(memory);
    memory.deallocate(block, 4096, 16);
    EXPECT_EQ(heap.freed, 0);
    throw std::runtime_error("the build failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(heap.freed, 1) << "kept past the holding";
  block = memory.allocate(4096, 16);
  RetainedMemory::Holding holding(memory);
  holding.End();
  memory.deallocate(block, 4096, 16);
  EXPECT_EQ(heap.freed, 2) << "kept past End";
}
