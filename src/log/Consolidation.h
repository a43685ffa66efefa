// The consolidation that every query runs, and that corlog's show runs
// without writing: under the recording lock, the full load of the
// consolidated log, the recording log and the legacy log; with Commit the
// result is saved as the consolidated log and the merged sources are removed.
#ifndef CORLOG_LOG_CONSOLIDATION_H
#define CORLOG_LOG_CONSOLIDATION_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ini/FileResult.h"
#include "log/RecordingLock.h"
#include "log/UninstallLog.h"

class Consolidation {
 public:
  enum class Mode { Commit, ReadOnly };

  // What became of the merged log.
  enum class Written {
    Saved,       // saved as the consolidated log; the sources were removed
    NotAsked,    // ReadOnly
    NoLock,      // the lock was not had: nothing written or removed
    Unreadable,  // a log exists but cannot be read: nothing written or removed
    Incomplete,  // an interrupted write into a log could not be completed: the same
    SaveFailed,  // the consolidated log could not be saved: the sources stay
  };

  struct Outcome {
    RecordingLock::State lock;
    uint32_t lockError;  // with NotCreated: the error code of the failed creation
    Written written;
    // The logs that are there but could not be read, each with the read that
    // failed: what the log holds then lacks them, and is no answer.
    std::vector<FileResult> unreadable;
    // With Incomplete: the completion that failed; with SaveFailed: the save.
    FileResult failure;
    // Logs that a reader that changes nothing took from the complete copy
    // waiting beside them, as they will be once it is applied.
    std::vector<CStdString> fromCopy;

    bool Answered() const { return unreadable.empty(); }
  };

  // Loads into the log (normally a fresh one). Without the lock in time the
  // log is still loaded from everything that can be read, but nothing is
  // written or removed; nor is anything while one of the logs exists but
  // cannot be read (after a short wait for a program that holds it), since
  // it would be overwritten or deleted unread: the outcome then names it and
  // the log is no answer. ReadOnly changes no file: where a complete copy
  // waits beside a cut log, the log is taken from it. The
  // sources are removed only once the consolidated log was saved; one that
  // another program holds open is emptied in place or left for the next
  // query, never scheduled for deletion at the next start.
  static Outcome Run(UninstallLog& log, Mode mode);

  // For the queries of this process: Run with Commit into a log it makes, or
  // into the one the last query handed back, when the consolidated log holds
  // exactly the bytes that log was saved as and there is nothing to merge
  // (only the bytes decide, never the file's time or size): a query that
  // finds nothing new parses nothing. A log saved (or found unchanged) holds
  // the consolidated log's text itself (IniFile::Adopt).
  static Outcome RunForQuery(std::unique_ptr<UninstallLog>& log);
  // Hands the log back for the next query, once the query has answered from
  // it; kept only while it holds the text it was saved as, unchanged.
  static void Keep(std::unique_ptr<UninstallLog> log);

 private:
  // Run, with the log to load into made here when query is given (and then
  // possibly the kept one).
  static Outcome Consolidate(UninstallLog* given, std::unique_ptr<UninstallLog>* query, Mode mode);
};

#endif  // CORLOG_LOG_CONSOLIDATION_H
