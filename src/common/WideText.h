// Wide text (UTF-16, as the wide exports take it) to and from the 8-bit text
// the log holds, in the ANSI code page.
//
// A Unicode setup program hands the library wide text; the log can hold only
// what the ANSI code page holds. A conversion that puts "?" for a character
// the code page lacks, or a best-fit neighbour ("A" for U+0100), records a
// path that names another file, and nobody learns of it. So the way in never
// substitutes: a text the code page cannot hold fully is refused, and the
// first character it cannot hold is given, so that the caller can be told.
#ifndef CORLOG_COMMON_WIDETEXT_H
#define CORLOG_COMMON_WIDETEXT_H

#include <cstdint>
#include <string>

#include "common/CStdString.h"
#include "winapi/WinApi.h"

class WideText {
 public:
  // The wide text as ANSI text: true with the text in *ansi; false when the
  // code page cannot hold one of its characters, with *refused set to the
  // first such character (a code point; a lone surrogate as its unit) and
  // *ansi left as it was.
  static bool ToAnsi(const std::basic_string<WCHAR>& text, CStdString* ansi, uint32_t* refused);
  // The same for a NUL-terminated text; null is the empty text.
  static bool ToAnsi(const WCHAR* text, CStdString* ansi, uint32_t* refused);

  // ANSI text as wide text into *wide; false (and *wide as it was) only when
  // the platform's conversion fails, with *error (when given) its error code.
  static bool FromAnsi(const std::string& ansi, std::basic_string<WCHAR>* wide, DWORD* error = nullptr);

  // How a diagnostic line names a character: "U+65E5", "U+1F600".
  static std::string CharacterName(uint32_t codePoint);
  // The code page of the conversions: the ANSI code page of the process.
  static unsigned CodePage() { return GetACP(); }
};

#endif  // CORLOG_COMMON_WIDETEXT_H
