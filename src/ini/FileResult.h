// How a file operation ended: the step that failed, the Windows error code of
// the call that failed (taken where it failed, before anything else could
// change the thread's last error) and the file that call was made on. The one
// result of the atomic writer, the whole-file reader, the recording cycle and
// the consolidation, so that the reason a caller reports is always the reason
// the platform gave.
#ifndef CORLOG_INI_FILERESULT_H
#define CORLOG_INI_FILERESULT_H

#include <cstdint>
#include <string>

#include "common/CStdString.h"
#include "winapi/WinApi.h"

class FileResult {
 public:
  enum Step : uint32_t {
    StepNone = 0,      // nothing failed
    StepOpen,          // the temporary file could not be created
    StepWrite,         // a write to the temporary file failed
    StepFlush,         // the temporary file could not be pushed through to the disk
    StepReplace,       // the temporary file could not be put in the file's place
    StepCopy,          // the complete copy could not be put beside the file
    StepReadCopy,      // the complete copy could not be read back
    StepInPlaceWrite,  // writing into the held file failed
    StepTruncate,      // the held file's end could not be set
    StepInPlaceFlush,  // the held file could not be pushed through to the disk
    StepRemoveCopy,    // the copy could not be removed once the file held it
    StepRead,          // the file exists but could not be opened or read whole
    StepKeepAside,     // a file that is not ours could not be kept aside
  };

  Step step = StepNone;
  DWORD error = ERROR_SUCCESS;  // the Windows error code of the failed call
  CStdString file;              // the file that call was made on
  bool directory = false;       // that name is a directory, where a file must be

  bool Ok() const { return step == StepNone; }
  // "open", "write", ... for reports; "done" when nothing failed.
  const char* StepName() const;
  // "the open of F failed, error code 5" (with ": it is a directory" where it
  // is one), for the one line a caller writes; "done" when nothing failed.
  std::string Describe() const;

  static FileResult Failed(Step step, DWORD error, const CStdString& file);
  // The thread's last error, or the code given when the failed call left none.
  // Called right after that platform call, never after a call of our own:
  // a function hands its code on in its result, not in the last error.
  static DWORD LastErrorOr(DWORD fallback);
};

#endif  // CORLOG_INI_FILERESULT_H
