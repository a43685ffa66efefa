#include "log/Consolidation.h"

#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/RetainedMemory.h"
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
// With saved, the log is read over that text (TextFile::ReadOver): *same
// when it holds exactly those bytes; otherwise bytes takes them.
FileResult ReadSource(const PathObject& path, const FolderListing& listing, bool mayComplete, bool* present,
                      std::string* bytes, Consolidation::Outcome* outcome, std::string* saved = nullptr,
                      bool* same = nullptr) {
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
  if (saved == nullptr) return TextFile::ReadWhole(file, *bytes, present);
  const FileResult read = TextFile::ReadOver(file, *saved, present, same);
  if (read.Ok() && *present && !*same) *bytes = std::move(*saved);
  return read;
}

// The log the last query of this process answered from, over the text the
// consolidated log was saved as (IniFile::Adopt). The mutex keeps the threads of the process
// apart while one hands it out or back; the log itself is used by one query
// at a time, which owns it meanwhile.
// Under Wine: an IsInstalled with nothing to merge at 50,000 keys takes 0.9 ms with it, 5.3-5.6 ms parsing again.
struct KeptMerge {
  std::mutex lock;
  // Where the documents of the queries take their chunks: those of the log
  // let go are taken again by the next one (declared first: it outlives it).
  RetainedMemory memory;
  std::unique_ptr<UninstallLog> log;
};

KeptMerge& Kept() {
  static KeptMerge kept;
  return kept;
}

// Whether the legacy registry key may be there (anything but "not found").
bool LegacyKeyMayExist() {
  HKEY key = nullptr;
  const LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, OldUnstLog::kLegacyKey, 0, KEY_READ, &key);
  if (status == ERROR_SUCCESS) RegCloseKey(key);
  return status != ERROR_FILE_NOT_FOUND && status != ERROR_PATH_NOT_FOUND;
}

// True when every file the log was read from was read whole: reading back
// what it writes then gives the very same log.
bool EveryFileReadWhole(const UninstallLog& log) {
  for (const IniFile::ReadReport& report : log.GetReadReports())
    if (!report.opened || report.skipped != 0 || !report.keptAs.empty()) return false;
  return true;
}

}  // namespace

Consolidation::Outcome Consolidation::Run(UninstallLog& log, Mode mode) {
  return Consolidate(&log, nullptr, mode);
}

Consolidation::Outcome Consolidation::RunForQuery(std::unique_ptr<UninstallLog>& log) {
  return Consolidate(nullptr, &log, Mode::Commit);
}

void Consolidation::Keep(std::unique_ptr<UninstallLog> log) {
  if (log == nullptr || log->Adopted() == nullptr || !EveryFileReadWhole(*log)) return;
  KeptMerge& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.lock);
  kept.log = std::move(log);
}

Consolidation::Outcome Consolidation::Consolidate(UninstallLog* given, std::unique_ptr<UninstallLog>* query,
                                                  Mode mode) {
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
  // The log the last query left, if any, is held from here to its use or
  // its end, so that the consolidated log is compared with its bytes as it
  // is read.
  KeptMerge& kept = Kept();
  std::unique_lock<std::mutex> keptGuard(kept.lock, std::defer_lock);
  bool consolidatedSame = false;
  if (query != nullptr && commit) keptGuard.lock();
  // A consolidated log that differs is read over the kept log's text, which
  // then goes with it: no second buffer of the log's size is faulted in.
  // Under Wine: IsInstalled at 50,000 keys 1.06-1.14x its floor, 1.22-1.24x read into a new buffer.
  std::string* saved = keptGuard.owns_lock() && kept.log != nullptr ? kept.log->AdoptedToReadOver() : nullptr;
  for (const Source& source : sources) {
    const bool first = &source == &sources[0];
    const FileResult read =
        ReadSource(source.path, listing, mayComplete || !source.completes, source.present, source.bytes, &outcome,
                   first ? saved : nullptr, first ? &consolidatedSame : nullptr);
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

  // A query that finds nothing to merge goes on from the log the last query
  // left, when the consolidated log holds the very bytes it was saved as.
  if (consolidatedSame && commit && !present.recording && !present.legacyFile && !LegacyKeyMayExist()) {
    *query = std::move(kept.log);
    (*query)->ClearBrand();
    outcome.written = Written::Saved;
    lock.Release();
    return outcome;
  }
  // Otherwise it is let go before the logs are parsed again (its text taken
  // over when it is still the consolidated log's).
  std::optional<RetainedMemory::Holding> holding;
  if (saved != nullptr) {
    if (consolidatedSame) consolidatedBytes = std::move(*saved);
    holding.emplace(kept.memory);
    kept.log.reset();
  }
  if (keptGuard.owns_lock()) keptGuard.unlock();
  if (query != nullptr) query->reset(new UninstallLog(&kept.memory));
  UninstallLog& log = given != nullptr ? *given : **query;

  UninstallLog::LegacyRead legacy;
  log.Load(true, present, &legacy);
  holding.reset();  // what the new document did not take again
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
    std::string written;
    if (!log.SaveConsolidatedIfChanged(&written)) {
      outcome.written = Written::SaveFailed;
      outcome.failure = log.LastWriteResult();
    } else {
      outcome.written = Written::Saved;
      // Kept for the next query only when reading those bytes back gives this log.
      if (query != nullptr && EveryFileReadWhole(log)) log.Adopt(consolidatedPath.FullPath(), std::move(written));
      if (!legacy.fileMustStay && log.KeepUnparsed(legacyPath.FullPath()))
        OldUnstLog().RemoveLegacy(legacy.allRead, present.legacyFile);
      if (present.recording && log.KeepUnparsed(recordingPath.FullPath())) FileOp::RemoveOrEmpty(recordingPath);
    }
  }
  lock.Release();
  return outcome;
}
