// Removes a file or a directory; what is in use is scheduled for removal at
// the next start of Windows.
#ifndef CORLOG_SYSTEM_FILEOP_H
#define CORLOG_SYSTEM_FILEOP_H

#include <vector>

#include "common/CStdString.h"
#include "system/PathObject.h"
#include "winapi/WinApi.h"

class FileOp {
 public:
  // A path with a file name is a file, one with only a directory a directory.
  static bool Remove(const PathObject& path);
  static bool deleteFile(const PathObject& path);
  static bool deleteDir(const PathObject& path);
  // Schedules the path (a directory when it ends in "\") for deletion at the
  // next start; false for an empty text and for a directory that the reboot
  // batch file refused or could not take.
  static bool replaceOnReboot(const CStdString& path);
  // Adds "rmdir" of the directory to the reboot batch file and registers the
  // run-once entry that runs it. "%" is doubled in the script; a directory
  // text holding a quote, CR or LF is refused with a diagnostic line. False
  // when the directory was refused or the batch file could not be written.
  static bool addToRebootBatFile(const CStdString& directory);

  enum Removal {
    RemovalAbsent,   // there was no file
    RemovalDeleted,  // deleted at once
    RemovalEmptied,  // in use, but shared for writing: cut to zero length
    RemovalLeft,     // in use and not writable: left as it is
  };
  // Removes a file without ever scheduling a deletion for the next start,
  // which would outlive the file and delete a later one of the same name.
  // Writes one line when the file could not be deleted.
  static Removal RemoveOrEmpty(const PathObject& path);

  // What DeleteOrSchedule did with a file or an empty directory.
  struct Deletion {
    enum Result {
      Deleted,    // gone at once
      Absent,     // there was nothing of that name
      Scheduled,  // in use: deleted at the next start of Windows
      Failed,     // still there: error says why (with scheduleError when it was in use)
    };
    Result result = Failed;
    DWORD error = 0;          // why it could not go at once
    DWORD scheduleError = 0;  // in use, and the delayed move refused: why
  };
  // Deletes a file (or an empty directory) at once; one that another program
  // holds is scheduled for deletion at the next start with the delayed move,
  // and with nothing else: the fallbacks of replaceOnReboot cannot be asked
  // afterwards whether they will run, so a caller that must say what became
  // of the path could not tell. A file whose read-only attribute was cleared
  // for the deletion gets it back when the deletion fails.
  static Deletion DeleteOrSchedule(const CStdString& path, bool directory);

  // The process-wide pending rename entries ("NUL=<short path>"), oldest first.
  static std::vector<CStdString> PendingRenames();
};

#endif  // CORLOG_SYSTEM_FILEOP_H
