// Strings of the calling program's own string table.
#ifndef CORLOG_COMMON_STRINGRESOURCE_H
#define CORLOG_COMMON_STRINGRESOURCE_H

#include <string>

#include "winapi/WinApi.h"

class StringResource {
 public:
  // The string of that number in the main executable module's string table
  // (not this library's); empty when the block or the string is missing.
  static std::string Load(unsigned id);
  // The same string as the table holds it, in UTF-16: what a caller of the
  // wide exports means by the number, with no conversion on the way.
  static std::basic_string<WCHAR> LoadWide(unsigned id);
};

#endif  // CORLOG_COMMON_STRINGRESOURCE_H
