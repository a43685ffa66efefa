#include "log/Consolidation.h"

#include <ostream>
#include <string>
#include <vector>

#include "diag/DebugLog.h"
#include "ini/AtomicFile.h"
#include "ini/FolderListing.h"
#include "legacy/OldUnstLog.h"
#include "system/FileOp.h"

namespace {

// One listing for the folder of the logs: the names of every log and of its
// leftovers begin with what the logs' names share ("CorFiles."), so that one
// scan of the folder answers for all of them. A listing that answers for
// nothing when they lie in different folders or share no start.
FolderListing ListLogs(const std::vector<CStdString>& paths) {
  const CStdString folder = FolderListing::FolderOf(paths.front());
  CStdString prefix = FolderListing::NameOf(paths.front());
  for (const CStdString& path : paths) {
    if (!FolderListing::FolderOf(path).EqualsNoCase(folder)) return FolderListing();
    const CStdString name = FolderListing::NameOf(path);
    size_t common = 0;
    while (common < prefix.size() && common < name.size() &&
           CStdString::FoldChar(prefix[common]) == CStdString::FoldChar(name[common]))
      ++common;
    prefix.erase(common);
  }
  return prefix.empty() ? FolderListing() : FolderListing(folder, prefix);
}

// The first of the logs that exists but cannot be read; none gives an empty
// path. Notes which of them exist, so that a missing one is looked up once.
// The two logs that can be read are read here, once, for the load.
struct Bytes {
  std::string consolidated;
  std::string recording;
};

PathObject FirstUnreadable(UninstallLog::Present* present, const FolderListing& listing, Bytes* bytes) {
  PathObject unreadable;
  const PathObject consolidated = UninstallLog::ConsolidatedLogPath();
  const PathObject recording = UninstallLog::RecordingLogPath();
  const PathObject legacyFile = OldUnstLog().GetFile();
  bool read = false;
  if (UninstallLog::IsUnreadable(consolidated, &present->consolidated, listing, &bytes->consolidated, &read))
    unreadable = consolidated;
  if (read) present->consolidatedBytes = &bytes->consolidated;
  if (UninstallLog::IsUnreadable(recording, &present->recording, listing, &bytes->recording, &read))
    unreadable = recording;
  if (read) present->recordingBytes = &bytes->recording;
  if (UninstallLog::IsUnreadable(legacyFile, &present->legacyFile, listing)) unreadable = legacyFile;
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
  FolderListing listing;
  if (lock.held()) {
    const CStdString consolidated = UninstallLog::ConsolidatedLogPath().FullPath();
    const CStdString recording = UninstallLog::RecordingLogPath().FullPath();
    const std::vector<CStdString> logs{consolidated, recording, OldUnstLog().GetFile().FullPath()};
    listing = ListLogs(logs);
    const bool leftovers = AtomicFile::LeftoversMayExist(consolidated, listing) ||
                           AtomicFile::LeftoversMayExist(recording, listing);
    // A write into a log that a stopped process left is completed before the
    // log is read. One that cannot be completed may be cut: nothing is saved
    // or removed then.
    for (const PathObject& path : {UninstallLog::ConsolidatedLogPath(), UninstallLog::RecordingLogPath()}) {
      if (!AtomicFile::FinishInterrupted(path.FullPath(), listing).Ok()) {
        DebugLog::Message() << "Consolidation::Run: " << path.FullPath()
                            << " could not be completed; nothing is saved or removed" << std::endl;
        if (commit) outcome.written = Written::Incomplete;
        commit = false;
      }
    }
    // A completion changed the folder: it is listed again.
    if (leftovers) listing = ListLogs(logs);
  }
  Bytes bytes;
  if (commit) {
    const PathObject unreadable = FirstUnreadable(&present, listing, &bytes);
    if (unreadable.HasFileName()) {
      DebugLog::Message() << "UninstallLog::Load: " << unreadable.FullPath()
                          << " cannot be read; nothing is saved or removed" << std::endl;
      outcome.written = Written::Unreadable;
      commit = false;
    }
  }

  bool legacyFileMustStay = false;
  const bool legacyAllRead = log.Load(true, present, &legacyFileMustStay);
  // Parsed: their bytes are let go before the save.
  present.consolidatedBytes = present.recordingBytes = nullptr;
  std::string().swap(bytes.consolidated);  // a plain clear would keep the room
  std::string().swap(bytes.recording);

  // The sources go only once their content is safe in the consolidated log;
  // after a failed save they stay, and the next query tries again. A source
  // with lines that could not be parsed is first kept aside; a legacy key
  // with unread values stays, and a legacy file with keys the log cannot
  // store stays with the key (nothing is kept aside then). One in use is
  // emptied in place or left (never scheduled for deletion at the next
  // start): a source that stays is merged again by the next query, to the
  // same result.
  if (commit) {
    if (!log.SaveConsolidated()) {
      outcome.written = Written::SaveFailed;
    } else {
      outcome.written = Written::Saved;
      if (!legacyFileMustStay && log.KeepUnparsed(OldUnstLog().GetFile().FullPath()))
        OldUnstLog().RemoveLegacy(legacyAllRead, present.legacyFile);
      if (present.recording && log.KeepUnparsed(UninstallLog::RecordingLogPath().FullPath()))
        FileOp::RemoveOrEmpty(UninstallLog::RecordingLogPath());
    }
  }
  lock.Release();
  return outcome;
}
