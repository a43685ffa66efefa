#include "log/Consolidation.h"

#include <ostream>

#include "diag/DebugLog.h"
#include "legacy/OldUnstLog.h"
#include "system/FileOp.h"

namespace {

// The first of the logs that exists but cannot be read; none gives an empty path.
PathObject FirstUnreadable() {
  PathObject unreadable;
  const PathObject consolidated = UninstallLog::ConsolidatedLogPath();
  const PathObject recording = UninstallLog::RecordingLogPath();
  const PathObject legacyFile = OldUnstLog().GetFile();
  if (UninstallLog::IsUnreadable(consolidated)) unreadable = consolidated;
  if (UninstallLog::IsUnreadable(recording)) unreadable = recording;
  if (UninstallLog::IsUnreadable(legacyFile)) unreadable = legacyFile;
  return unreadable;
}

}  // namespace

Consolidation::Outcome Consolidation::Run(UninstallLog& log, Mode mode) {
  RecordingLock lock;
  bool commit = mode == Mode::Commit && lock.held();
  if (commit) {
    const PathObject unreadable = FirstUnreadable();
    if (unreadable.HasFileName()) {
      DebugLog::Message() << "UninstallLog::Load: " << unreadable.FullPath()
                          << " cannot be read; nothing is saved or removed" << std::endl;
      commit = false;
    }
  }

  const bool legacyAllRead = log.Load(true);

  Outcome outcome{lock.state(), false};
  // The sources go only once their content is safe in the consolidated log;
  // after a failed save they stay, and the next query tries again.
  if (commit && log.SaveConsolidated()) {
    outcome.saved = true;
    OldUnstLog().RemoveLegacy(legacyAllRead);  // a key with unread values stays
    FileOp::Remove(UninstallLog::RecordingLogPath());
  }
  lock.Release();
  return outcome;
}
