#include "log/Consolidation.h"

#include <ostream>

#include "diag/DebugLog.h"
#include "ini/AtomicFile.h"
#include "legacy/OldUnstLog.h"
#include "system/FileOp.h"

namespace {

// The first of the logs that exists but cannot be read; none gives an empty
// path. Notes which of them exist, so that a missing one is looked up once.
PathObject FirstUnreadable(UninstallLog::Present* present) {
  PathObject unreadable;
  const PathObject consolidated = UninstallLog::ConsolidatedLogPath();
  const PathObject recording = UninstallLog::RecordingLogPath();
  const PathObject legacyFile = OldUnstLog().GetFile();
  if (UninstallLog::IsUnreadable(consolidated, &present->consolidated)) unreadable = consolidated;
  if (UninstallLog::IsUnreadable(recording, &present->recording)) unreadable = recording;
  if (UninstallLog::IsUnreadable(legacyFile, &present->legacyFile)) unreadable = legacyFile;
  return unreadable;
}

}  // namespace

Consolidation::Outcome Consolidation::Run(UninstallLog& log, Mode mode) {
  RecordingLock lock;
  Outcome outcome{lock.state(), lock.createError(), Written::NotAsked};
  bool commit = mode == Mode::Commit && lock.held();
  if (mode == Mode::Commit && !lock.held()) outcome.written = Written::NoLock;
  // Under the lock no recording makes the logs appear meanwhile; a legacy
  // file that an old installer writes meanwhile waits for the next query.
  UninstallLog::Present present;
  if (lock.held()) {
    // A write into a log that a stopped process left is completed before the
    // log is read. One that cannot be completed may be cut: nothing is saved
    // or removed then.
    for (const PathObject& path : {UninstallLog::ConsolidatedLogPath(), UninstallLog::RecordingLogPath()}) {
      if (!AtomicFile::FinishInterrupted(path.FullPath()).Ok()) {
        DebugLog::Message() << "Consolidation::Run: " << path.FullPath()
                            << " could not be completed; nothing is saved or removed" << std::endl;
        if (commit) outcome.written = Written::Incomplete;
        commit = false;
      }
    }
  }
  if (commit) {
    const PathObject unreadable = FirstUnreadable(&present);
    if (unreadable.HasFileName()) {
      DebugLog::Message() << "UninstallLog::Load: " << unreadable.FullPath()
                          << " cannot be read; nothing is saved or removed" << std::endl;
      outcome.written = Written::Unreadable;
      commit = false;
    }
  }

  const bool legacyAllRead = log.Load(true, present);

  // The sources go only once their content is safe in the consolidated log;
  // after a failed save they stay, and the next query tries again. A source
  // with lines that could not be parsed is first kept aside; a legacy key
  // with unread values stays. One in use is emptied in place or left (never
  // scheduled for deletion at the next start): a source that stays is merged
  // again by the next query, to the same result.
  if (commit) {
    if (!log.SaveConsolidated()) {
      outcome.written = Written::SaveFailed;
    } else {
      outcome.written = Written::Saved;
      if (log.KeepUnparsed(OldUnstLog().GetFile().FullPath()))
        OldUnstLog().RemoveLegacy(legacyAllRead, present.legacyFile);
      if (present.recording && log.KeepUnparsed(UninstallLog::RecordingLogPath().FullPath()))
        FileOp::RemoveOrEmpty(UninstallLog::RecordingLogPath());
    }
  }
  lock.Release();
  return outcome;
}
