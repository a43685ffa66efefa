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
  Outcome outcome{lock.state(), lock.createError(), Written::NotAsked};
  bool commit = false;
  if (mode == Mode::Commit) {
    const PathObject unreadable = lock.held() ? FirstUnreadable() : PathObject();
    if (!lock.held()) {
      outcome.written = Written::NoLock;
    } else if (unreadable.HasFileName()) {
      DebugLog::Message() << "UninstallLog::Load: " << unreadable.FullPath()
                          << " cannot be read; nothing is saved or removed" << std::endl;
      outcome.written = Written::Unreadable;
    } else {
      commit = true;
    }
  }

  const bool legacyAllRead = log.Load(true);

  // The sources go only once their content is safe in the consolidated log;
  // after a failed save they stay, and the next query tries again.
  if (commit) {
    if (!log.SaveConsolidated()) {
      outcome.written = Written::SaveFailed;
    } else {
      outcome.written = Written::Saved;
      OldUnstLog().RemoveLegacy(legacyAllRead);  // a key with unread values stays
      // Emptied or left when in use: a merged source that stays is merged
      // again by the next query, to the same result.
      FileOp::RemoveOrEmpty(UninstallLog::RecordingLogPath());
    }
  }
  lock.Release();
  return outcome;
}
