// Removes a file or a directory; what is in use is scheduled for removal at
// the next start of Windows.
#ifndef CORLOG_SYSTEM_FILEOP_H
#define CORLOG_SYSTEM_FILEOP_H

#include <vector>

#include "common/CStdString.h"
#include "system/PathObject.h"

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

  // The process-wide pending rename entries ("NUL=<short path>"), oldest first.
  static std::vector<CStdString> PendingRenames();
};

#endif  // CORLOG_SYSTEM_FILEOP_H
