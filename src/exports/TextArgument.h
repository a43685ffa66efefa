// How an export reads a text argument. A setup program may pass, in place of
// a text, the number of a string in its own string table in the pointer (a
// value from 1 to 65535, as the platform's resource calls take a resource
// name); null is the empty text, anything else a NUL-terminated text. Only
// the exports read a pointer so: a text the library hands on inside is a
// text, so every text argument is read here once, where it enters.
#ifndef CORLOG_EXPORTS_TEXTARGUMENT_H
#define CORLOG_EXPORTS_TEXTARGUMENT_H

#include <string>

#include "common/CStdString.h"
#include "winapi/WinApi.h"

class TextArgument {
 public:
  // A narrow export's argument; a string number gives the string as the
  // table gives it in the ANSI code page (empty when there is none).
  static CStdString Read(const char* text);
  // A wide export's argument; a string number gives the string as the table
  // holds it, in UTF-16, with no conversion on the way.
  static std::basic_string<WCHAR> ReadWide(const WCHAR* text);

 private:
  // The string number a pointer holds; 0 when it is null or a text.
  static unsigned StringNumber(const void* text);
};

#endif  // CORLOG_EXPORTS_TEXTARGUMENT_H
