#include "log/Consolidation.h"

#include <ostream>

#include "diag/DebugLog.h"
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
  bool commit = mode == Mode::Commit && lock.held();
  // Under the lock no recording makes the logs appear meanwhile; a legacy
  // file that an old installer writes meanwhile waits for the next query.
  UninstallLog::Present present;
  if (commit) {
    const PathObject unreadable = FirstUnreadable(&present);
    if (unreadable.HasFileName()) {
      DebugLog::Message() << "UninstallLog::Load: " << unreadable.FullPath()
                          << " cannot be read; nothing is saved or removed" << std::endl;
      commit = false;
    }
  }

  log.Load(true, present);

  Outcome outcome{lock.state(), false};
  // The sources go only once their content is safe in the consolidated log;
  // after a failed save they stay, and the next query tries again.
  if (commit && log.SaveConsolidated()) {
    outcome.saved = true;
    OldUnstLog().RemoveLegacy(present.legacyFile);
    if (present.recording) FileOp::Remove(UninstallLog::RecordingLogPath());
  }
  lock.Release();
  return outcome;
}
