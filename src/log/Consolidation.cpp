#include "log/Consolidation.h"

#include <ostream>
#include <string>
#include <vector>

#include "diag/DebugLog.h"
#include "ini/AtomicFile.h"
#include "ini/FolderListing.h"
#include "ini/TextFile.h"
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

// Reads one of the logs whole, once, for the load. A log the listing shows
// missing is not looked up again. Without the right to complete what a
// stopped write left, a log is taken as it will be once its waiting copy is
// applied. The bytes are set when the log is there and was read.
FileResult ReadSource(const PathObject& path, const FolderListing& listing, bool mayComplete, bool* present,
                      std::string* bytes, Consolidation::Outcome* outcome) {
  const CStdString file = path.FullPath();
  *present = false;
  if (!listing.MayExist(file)) return FileResult();
  if (!mayComplete) {
    FileResult copy;
    if (AtomicFile::PendingContent(file, listing, bytes, &copy)) {
      *present = true;
      outcome->fromCopy.push_back(file);
      return FileResult();
    }
    if (!copy.Ok()) return copy;
  }
  return TextFile::ReadWhole(file, *bytes, present);
}

}  // namespace

Consolidation::Outcome Consolidation::Run(UninstallLog& log, Mode mode) {
  RecordingLock lock;
  Outcome outcome{lock.state(), lock.createError(), Written::NotAsked, {}, FileResult(), {}};
  bool commit = mode == Mode::Commit && lock.held();
  if (mode == Mode::Commit && !lock.held()) outcome.written = Written::NoLock;
  // Under the lock no recording makes the logs appear meanwhile; a legacy
  // file that an old installer writes meanwhile waits for the next query.
  const PathObject consolidatedPath = UninstallLog::ConsolidatedLogPath();
  const PathObject recordingPath = UninstallLog::RecordingLogPath();
  const PathObject legacyPath = OldUnstLog().GetFile();
  const std::vector<CStdString> logs{consolidatedPath.FullPath(), recordingPath.FullPath(), legacyPath.FullPath()};
  FolderListing listing = lock.held() ? ListLogs(logs) : FolderListing();
  if (commit) {
    const bool leftovers = AtomicFile::LeftoversMayExist(logs[0], listing) ||
                           AtomicFile::LeftoversMayExist(logs[1], listing);
    // A write into a log that a stopped process left is completed before the
    // log is read. One that cannot be completed may be cut: nothing is saved
    // or removed then.
    for (const CStdString& path : {logs[0], logs[1]}) {
      const FileResult finished = AtomicFile::FinishInterrupted(path, listing);
      if (!finished.Ok() && commit) {
        DebugLog::Message() << "Consolidation::Run: " << path << " could not be completed (" << finished.Describe()
                            << "); nothing is saved or removed" << std::endl;
        outcome.written = Written::Incomplete;
        outcome.failure = finished;
        commit = false;
      }
    }
    // A completion changed the folder: it is listed again.
    if (leftovers) listing = ListLogs(logs);
  }

  // Each source is read once, whole; whether it is there is what its read
  // says. One that cannot be read keeps everything as it is.
  UninstallLog::Present present;
  std::string consolidatedBytes;
  std::string recordingBytes;
  std::string legacyBytes;
  const bool mayComplete = mode == Mode::Commit && lock.held() && outcome.written != Written::Incomplete;
  struct Source {
    const PathObject& path;
    bool* present;
    std::string* bytes;
    std::string** taken;
    bool completes;
  } sources[] = {
      {consolidatedPath, &present.consolidated, &consolidatedBytes, &present.consolidatedBytes, true},
      {recordingPath, &present.recording, &recordingBytes, &present.recordingBytes, true},
      {legacyPath, &present.legacyFile, &legacyBytes, &present.legacyFileBytes, false},
  };
  for (const Source& source : sources) {
    const FileResult read =
        ReadSource(source.path, listing, mayComplete || !source.completes, source.present, source.bytes, &outcome);
    if (!read.Ok()) {
      DebugLog::Message() << "UninstallLog::Load: " << source.path.FullPath() << " cannot be read ("
                          << read.Describe() << "); nothing is saved or removed" << std::endl;
      outcome.unreadable.push_back(read);
      if (commit) outcome.written = Written::Unreadable;
      commit = false;
      *source.present = false;
      continue;
    }
    if (*source.present) *source.taken = source.bytes;
  }

  UninstallLog::LegacyRead legacy;
  log.Load(true, present, &legacy);
  // A legacy key that is there but could not be read now is no part of any
  // answer: as with a log file, nothing is saved or removed.
  if (legacy.registryError != ERROR_SUCCESS) {
    const FileResult read = FileResult::Failed(FileResult::StepRead, static_cast<DWORD>(legacy.registryError),
                                               CStdString("HKEY_LOCAL_MACHINE\\") + OldUnstLog::kLegacyKey);
    DebugLog::Message() << "UninstallLog::Load: " << read.file << " cannot be read (" << read.Describe()
                        << "); nothing is saved or removed" << std::endl;
    outcome.unreadable.push_back(read);
    if (commit) outcome.written = Written::Unreadable;
    commit = false;
  }
  // Parsed: their bytes are let go before the save.
  present.consolidatedBytes = present.recordingBytes = present.legacyFileBytes = nullptr;
  std::string().swap(consolidatedBytes);  // a plain clear would keep the room
  std::string().swap(recordingBytes);
  std::string().swap(legacyBytes);

  // The sources go only once their content is safe in the consolidated log;
  // after a failed save they stay, and the next query tries again. A source
  // with lines that could not be parsed is first kept aside; a legacy key
  // with unread values stays, and a legacy file with keys the log cannot
  // store stays with the key (nothing is kept aside then). One in use is
  // emptied in place or left (never scheduled for deletion at the next
  // start): a source that stays is merged again by the next query, to the
  // same result.
  if (commit) {
    // A consolidated log that would get its very bytes again is not written.
    if (!log.SaveConsolidatedIfChanged()) {
      outcome.written = Written::SaveFailed;
      outcome.failure = log.LastWriteResult();
    } else {
      outcome.written = Written::Saved;
      if (!legacy.fileMustStay && log.KeepUnparsed(legacyPath.FullPath()))
        OldUnstLog().RemoveLegacy(legacy.allRead, present.legacyFile);
      if (present.recording && log.KeepUnparsed(recordingPath.FullPath())) FileOp::RemoveOrEmpty(recordingPath);
    }
  }
  lock.Release();
  return outcome;
}
