// Strings of the calling program's own string table.
#ifndef CORLOG_COMMON_STRINGRESOURCE_H
#define CORLOG_COMMON_STRINGRESOURCE_H

#include <string>

class StringResource {
 public:
  // The string of that number in the main executable module's string table
  // (not this library's); empty when the block or the string is missing.
  static std::string Load(unsigned id);
};

#endif  // CORLOG_COMMON_STRINGRESOURCE_H
