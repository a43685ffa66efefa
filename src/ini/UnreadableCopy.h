// Keeps the original of a file that the reader could not take whole, before
// the file is replaced or deleted: a copy beside it named
// "<name>.unreadable-<YYYYMMDD-HHMMSS>" (local time), made once per content.
#ifndef CORLOG_INI_UNREADABLECOPY_H
#define CORLOG_INI_UNREADABLECOPY_H

#include "common/CStdString.h"
#include "winapi/WinApi.h"

class UnreadableCopy {
 public:
  // Copies the file aside unless a copy of the same bytes is already there;
  // copy names the copy made or found. True also when the file is gone
  // (nothing is left to keep); false, with copy empty and *error the Windows
  // error code of the call that failed (0 when that call gave none), when no
  // copy could be made, and then the file must not be replaced.
  static bool Keep(const CStdString& file, CStdString& copy, DWORD* error);

  // "<file>.unreadable-" and the stamp of the current local time.
  static CStdString NameFor(const CStdString& file);
};

#endif  // CORLOG_INI_UNREADABLECOPY_H
