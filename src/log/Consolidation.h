// The consolidation that every query runs, and that corlog's show runs
// without writing: under the recording lock, the full load of the
// consolidated log, the recording log and the legacy log; with Commit the
// result is saved as the consolidated log and the merged sources are removed.
#ifndef CORLOG_LOG_CONSOLIDATION_H
#define CORLOG_LOG_CONSOLIDATION_H

#include "log/RecordingLock.h"
#include "log/UninstallLog.h"

class Consolidation {
 public:
  enum class Mode { Commit, ReadOnly };

  struct Outcome {
    RecordingLock::State lock;  // without the lock nothing is written or removed
    bool saved;                 // the consolidated log was written
  };

  // Loads into the log (normally a fresh one). Without the lock in time the
  // log is still loaded from everything that can be read, but nothing is
  // written or removed; nor is anything while one of the logs exists but
  // cannot be read, since it would be overwritten or deleted unread. The
  // sources are removed only once the consolidated log was saved.
  static Outcome Run(UninstallLog& log, Mode mode);
};

#endif  // CORLOG_LOG_CONSOLIDATION_H
