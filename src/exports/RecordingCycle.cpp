#include "exports/RecordingCycle.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/RetainedMemory.h"
#include "diag/DebugLog.h"
#include "exports/Brand.h"
#include "ini/AtomicFile.h"
#include "ini/TextFile.h"
#include "log/RecordingLock.h"
#include "log/UninstallLog.h"

namespace {

bool EveryFileReadWhole(const UninstallLog& log);

// The recording log as this process last wrote it, kept parsed over the very
// text it was saved as (IniFile::Adopt): a cycle that reads back exactly
// those bytes goes on from it instead of parsing them again. Only the bytes
// decide, never the file's time or size, so a change by any other writer is
// always read. Used only under the recording lock, which keeps the threads
// of this process apart too.
// Under Wine: AddFile at 20,000 items 0.88-0.93x its floor with it, 1.30-1.35x parsing every time (1.3 ms).
struct KeptLog {
  // Where the documents of the cycles take their chunks: those of the log
  // let go are taken again by the next one (declared first: it outlives it).
  RetainedMemory memory;
  CStdString path;
  std::unique_ptr<UninstallLog> log;

  // Keeps the log saved as `written` when reading that back gives this log.
  void Keep(const CStdString& logPath, std::unique_ptr<UninstallLog>& saved, std::string&& written) {
    if (written.empty() || !EveryFileReadWhole(*saved) || !saved->Adopt(logPath, std::move(written))) return;
    path = logPath;
    log = std::move(saved);
  }
};

KeptLog& Kept() {
  static KeptLog kept;
  return kept;
}

// True when every file the log was read from was read whole: reading back
// what it writes then gives the very same log, read reports included.
bool EveryFileReadWhole(const UninstallLog& log) {
  for (const IniFile::ReadReport& report : log.GetReadReports()) {
    if (!report.opened || report.skipped != 0 || !report.keptAs.empty()) return false;
  }
  return true;
}

// Which of the caller's texts made the section name or key refused: the key
// is the item; a section name is the component's own name with the item
// type's suffix, then the qualifier, so it is the component's fault when the
// name without the qualifier is refused too.
RecordingResult::Refused Culprit(const TextRefusal& refusal, int32_t type, const CStdString& component) {
  if (refusal.text() != TextRefusal::Text::SectionName) return RecordingResult::Refused::Item;
  const CStdString bare = UninstallLog().getSection(type, component);
  if (!bare.empty() && UninstallLog::CheckStorable(bare, "k", "").refused())
    return RecordingResult::Refused::Component;
  return RecordingResult::Refused::BrandQualifier;
}

// Stores one entry in the log, with its own qualifier alone in force, as a
// cycle of that entry alone would find the log: true when it stored it.
bool Store(UninstallLog& log, const RecordingCycle::Entry& entry) {
  log.ClearBrand();
  if (!entry.qualifier.empty()) log.SetBrand(entry.qualifier);
  if (entry.driver) return log.SetSpecialValue(entry.component, entry.item, "1");
  return log.AddItem(entry.type, entry.component, entry.item);
}

RecordingResult Run(const PathObject& logPath, const std::vector<RecordingCycle::Entry>& entries,
                    size_t* refusedEntry) {
  // Nothing asked: no lock taken, no file read or written, as no call at all.
  if (entries.empty()) return RecordingResult::Of(RecordingResult::Reason::NothingToRecord);
  RecordingLock lock;
  if (lock.state() == RecordingLock::State::NotCreated)
    // The mutex has written its lines.
    return RecordingResult::Of(RecordingResult::Reason::LockNotCreated, lock.createError());
  if (lock.state() == RecordingLock::State::Abandoned) {
    // Its holder ended midway: this call records nothing, and the next one
    // takes the lock as usual and completes what the holder left.
    DebugLog::Message() << "RecordingCycle: the log lock was abandoned by a process that ended while holding it;"
                           " the item is not recorded" << std::endl;
    return RecordingResult::Of(RecordingResult::Reason::LockAbandoned);
  }
  if (!lock.held()) {
    DebugLog::Message() << "RecordingCycle: the log lock was not had within " << RecordingLock::kTimeoutMs
                        << " ms; the item is not recorded" << std::endl;
    return RecordingResult::Of(RecordingResult::Reason::LockTimedOut);
  }
  // A write into the log that a stopped process left is completed first; a
  // log that cannot be completed may be cut, and is neither read nor written.
  const CStdString path = logPath.FullPath();
  const FileResult finished = AtomicFile::FinishInterrupted(path);
  if (!finished.Ok()) {
    DebugLog::Message() << "RecordingCycle: " << path << " could not be completed (" << finished.Describe()
                        << "); the item is not recorded" << std::endl;
    return RecordingResult::FileFailed(RecordingResult::Reason::LogIncomplete, finished);
  }
  KeptLog& kept = Kept();
  std::unique_ptr<UninstallLog> log;
  std::string bytes;
  bool present = false;
  // Whether the log is there is what its read says: one that cannot be read
  // now is there, and writing back what little this call knows would replace
  // it whole. The log this process saved last is compared with the file as
  // it is read, and a file that differs is read over its text, which goes
  // with it: no second buffer of the log's size is faulted in.
  std::string* saved = kept.log != nullptr && kept.path == path ? kept.log->AdoptedToReadOver() : nullptr;
  bool same = false;
  const FileResult read =
      saved != nullptr ? TextFile::ReadOver(path, *saved, &present, &same) : TextFile::ReadWhole(path, bytes, &present);
  // A kept log that the file no longer holds goes, its blocks held for the
  // next document (none when the log cannot be read).
  std::optional<RetainedMemory::Holding> holding;
  if (saved != nullptr && !same) {
    // Its text is the file's now, or of no use.
    if (read.Ok() && present) bytes = std::move(*saved);
    if (read.Ok()) holding.emplace(kept.memory);
    kept.log.reset();
  }
  if (!read.Ok()) {
    DebugLog::Message() << "RecordingCycle: " << path << " cannot be read (" << read.Describe()
                        << "); the item is not recorded" << std::endl;
    return RecordingResult::FileFailed(RecordingResult::Reason::LogUnreadable, read);
  }
  // The bytes the log holds now (held by the document that parsed them or
  // was saved as them), so that a cycle that changes nothing writes nothing.
  const std::string* unchanged = nullptr;
  if (same) {
    log = std::move(kept.log);
    log->ClearBrand();
    unchanged = saved;
  } else {
    // Let go before the new bytes are parsed.
    if (!holding) holding.emplace(kept.memory);
    kept.log.reset();
    log.reset(new UninstallLog(&kept.memory));
    if (present) {
      log->ReadFromBytes(path, std::move(bytes));
      unchanged = log->GetReadReports().back().text;
    }
    holding->End();  // what the new document did not take again
  }
  kept.log.reset();

  // Every entry goes into the log in memory first; a refused one drops that
  // log unsaved, so the file stays as it was read whatever came before it.
  bool recorded = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const RecordingCycle::Entry& entry = entries[i];
    if (Store(*log, entry)) {
      recorded = true;
      continue;
    }
    // A refused text fails the whole cycle; its refusal has written the line.
    if (log->LastRefusal().refused()) {
      if (refusedEntry != nullptr) *refusedEntry = i;
      return RecordingResult::RefusedText(Culprit(log->LastRefusal(), entry.type, entry.component),
                                          log->LastRefusal());
    }
    // No section to record in (type 0, no component, no qualifier): this
    // entry records nothing, and the others go on.
  }
  std::string written;
  if (!recorded) {
    // The log is written back as it was read, and the call counts as done.
    if (log->Save(logPath, &written, unchanged)) kept.Keep(path, log, std::move(written));
    return RecordingResult::Of(RecordingResult::Reason::NothingToRecord);
  }
  if (!log->Save(logPath, &written, unchanged)) {
    const FileResult& write = log->LastWriteResult();
    DebugLog::Message() << "RecordingCycle: " << path << " could not be saved (" << write.Describe()
                        << "); the item is not recorded" << std::endl;
    return RecordingResult::FileFailed(RecordingResult::Reason::SaveFailed, write);
  }
  kept.Keep(path, log, std::move(written));
  lock.Release();
  return RecordingResult::Of(RecordingResult::Reason::Recorded);
}

}  // namespace

const char RecordingCycle::kFirstDriverList[] = "DriverList";
const char RecordingCycle::kSecondDriverList[] = "DriverListNew";

// Each cycle kind keeps its own path, made once; a function-local static is
// initialised exactly once even when two threads make their first call together.
const PathObject& RecordingCycle::ItemLogPath() {
  static const PathObject path = UninstallLog::RecordingLogPath();
  return path;
}

const PathObject& RecordingCycle::DriverLogPath() {
  static const PathObject path = UninstallLog::RecordingLogPath();
  return path;
}

RecordingCycle::Entry RecordingCycle::Entry::OfItem(int32_t type, const CStdString& component,
                                                    const CStdString& item, const CStdString& qualifier) {
  Entry entry;
  entry.type = type;
  entry.component = component;
  entry.item = item;
  entry.qualifier = qualifier;
  return entry;
}

RecordingCycle::Entry RecordingCycle::Entry::OfDriver(const CStdString& list, const CStdString& driver,
                                                      const CStdString& qualifier) {
  Entry entry = OfItem(UninstallLog::ItemSpecial, list, driver, qualifier);
  entry.driver = true;
  return entry;
}

RecordingCycle::Entry RecordingCycle::Entry::OfAnyItem(const CStdString& component, const CStdString& item,
                                                       int32_t itemType, const CStdString& brand) {
  uint32_t type = static_cast<uint32_t>(itemType);
  if (type > UninstallLog::ItemSpecial) type = UninstallLog::ItemSpecial;
  return OfItem(static_cast<int32_t>(type), component, item, Brand::GetBrandQualifier(brand));
}

RecordingCycle::Entry RecordingCycle::Entry::OfDriverName(const CStdString& driver, const CStdString& brand,
                                                          int32_t listSelector) {
  return OfDriver(listSelector == 1 ? kSecondDriverList : kFirstDriverList, driver,
                  Brand::GetBrandQualifier(brand));
}

RecordingResult RecordingCycle::RecordAll(const std::vector<Entry>& entries, size_t* refusedEntry) {
  // Both paths name the same file; a cycle of drivers only keeps to the driver one.
  bool onlyDrivers = true;
  for (const Entry& entry : entries) onlyDrivers = onlyDrivers && entry.driver;
  return Run(onlyDrivers ? DriverLogPath() : ItemLogPath(), entries, refusedEntry);
}

RecordingResult RecordingCycle::RecordItem(int32_t type, const CStdString& component, const CStdString& item,
                                           const CStdString& qualifier) {
  return RecordAll({Entry::OfItem(type, component, item, qualifier)});
}

RecordingResult RecordingCycle::RecordDriver(const CStdString& list, const CStdString& driver,
                                             const CStdString& qualifier) {
  return RecordAll({Entry::OfDriver(list, driver, qualifier)});
}

RecordingResult RecordingCycle::RecordAnyItem(const CStdString& component, const CStdString& item,
                                              int32_t itemType, const CStdString& brand) {
  return RecordAll({Entry::OfAnyItem(component, item, itemType, brand)});
}

RecordingResult RecordingCycle::RecordDriverName(const CStdString& driver, const CStdString& brand,
                                                 int32_t listSelector) {
  return RecordAll({Entry::OfDriverName(driver, brand, listSelector)});
}
