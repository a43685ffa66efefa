// The library's text type: 8-bit text in the ANSI code page, with value
// semantics, plus the case-insensitive comparison, trimming and printf-style
// formatting that every layer uses.
#ifndef CORLOG_COMMON_CSTDSTRING_H
#define CORLOG_COMMON_CSTDSTRING_H

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>

class CStdString : public std::string {
 public:
  CStdString() = default;
  // A copy of the NUL-terminated text; null is the empty text.
  CStdString(const char* text) {  // NOLINT(google-explicit-constructor)
    if (text != nullptr) std::string::operator=(text);
  }
  CStdString(const char* text, size_t length) : std::string(text, length) {}
  CStdString(size_t count, char c) : std::string(count, c) {}
  CStdString(const std::string& text) : std::string(text) {}  // NOLINT
  CStdString(std::string&& text) : std::string(std::move(text)) {}  // NOLINT

  CStdString& operator=(const char* text) {
    if (text != nullptr)
      std::string::operator=(text);
    else
      clear();
    return *this;
  }
  CStdString& operator=(const std::string& text) {
    std::string::operator=(text);
    return *this;
  }
  CStdString& operator=(std::string&& text) {
    std::string::operator=(std::move(text));
    return *this;
  }

  // Lowers one byte as the classic locale does: only A to Z change.
  static char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

  // Byte by byte after folding, bytes taken as signed 8-bit values; the
  // difference at the first mismatch (a prefix sorts first).
  static int CompareNoCase(const char* a, const char* b);
  // The same for texts of known length that hold no NUL (the end counts as
  // one); the bytes both share are passed over eight at a time.
  static int CompareNoCase(const char* a, size_t aLength, const char* b, size_t bLength) {
    for (size_t i = SameWords(a, b, aLength < bLength ? aLength : bLength);; ++i) {
      signed char ca = static_cast<signed char>(i < aLength ? FoldChar(a[i]) : '\0');
      signed char cb = static_cast<signed char>(i < bLength ? FoldChar(b[i]) : '\0');
      if (ca != cb || ca == 0) return ca - cb;
    }
  }
  int CompareNoCase(const std::string& other) const { return CompareNoCase(c_str(), other.c_str()); }
  bool EqualsNoCase(const std::string& other) const { return EqualsNoCase(data(), size(), other.data(), other.size()); }
  // The same for texts of known length: equal once A-Z are folded to a-z.
  static bool EqualsNoCase(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength) return false;
    for (size_t i = SameWords(a, b, aLength); i < aLength; ++i)
      if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    return true;
  }

  // A hash of the text that is the same for texts EqualsNoCase finds equal.
  static size_t HashNoCase(const char* text, size_t length);

  // Copies bytes that do not overlap. Plain memcpy: copying eight bytes at a
  // time by hand won nothing measurable under Wine (recording and queries alike).
  static void CopyBytes(char* to, const char* from, size_t length) { std::memcpy(to, from, length); }

  // A copy with A-Z lowered.
  CStdString Folded() const;
  CStdString& MakeLower();

  // Trimming removes the C locale's white space: tab, LF, VT, FF, CR, space.
  static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  CStdString& Trim();
  CStdString& TrimLeft();
  CStdString& TrimRight();

  // printf-style formatting, tried at output capacities of 2048, 6144, 12288,
  // 20480, 30720 and 43008 characters; a text longer than the last is cut to
  // its first 43008 characters.
  static CStdString Format(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 1, 2)))
#endif
      ;
  static CStdString FormatV(const char* format, va_list args);

  // How Printable names the control characters it replaces.
  enum PrintStyle {
    PrintEscaped,    // CR, LF and NUL as \r, \n and \0
    PrintBracketed,  // CR and LF as <CR> and <LF>; NUL stays as it is
  };
  // A copy fit for one diagnostic line: no line break inside it.
  CStdString Printable(PrintStyle style) const;

  static constexpr size_t kMaxFormatted = 43008;

 private:
  // How many of the first `length` bytes of both texts are passed over as
  // whole equal words of eight. Bytes that are the same fold alike, so the
  // comparisons above fold only from the first word that differs.
  // Under Wine: GetAllDriverNamesEx at 16,000 drivers 1.31-1.39x its floor, 1.55-1.63x with byte loops (0.4 ms).
  static size_t SameWords(const char* a, const char* b, size_t length) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t wordA, wordB;
      std::memcpy(&wordA, a + i, 8);
      std::memcpy(&wordB, b + i, 8);
      if (wordA != wordB) break;
    }
    return i;
  }
};

#endif  // CORLOG_COMMON_CSTDSTRING_H
