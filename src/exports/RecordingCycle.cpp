#include "exports/RecordingCycle.h"

#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "diag/DebugLog.h"
#include "exports/Brand.h"
#include "ini/AtomicFile.h"
#include "ini/TextFile.h"
#include "log/RecordingLock.h"
#include "log/UninstallLog.h"

namespace {

// The recording log as this process last wrote it, kept parsed: a cycle that
// reads back exactly those bytes goes on from it instead of parsing them
// again. Only the bytes decide, never the file's time or size, so a change by
// any other writer is always read. Used only under the recording lock, which
// keeps the threads of this process apart too.
struct KeptLog {
  CStdString path;
  std::string bytes;
  std::unique_ptr<UninstallLog> log;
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

// Record gives true when it stored the item.
template <typename Record>
RecordingResult Run(const PathObject& logPath, int32_t type, const CStdString& component,
                    const CStdString& qualifier, Record record) {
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
  // it whole.
  const FileResult read = TextFile::ReadWhole(path, bytes, &present);
  if (!read.Ok()) {
    DebugLog::Message() << "RecordingCycle: " << path << " cannot be read (" << read.Describe()
                        << "); the item is not recorded" << std::endl;
    return RecordingResult::FileFailed(RecordingResult::Reason::LogUnreadable, read);
  }
  if (present && kept.log != nullptr && kept.path == path && kept.bytes == bytes) {
    log = std::move(kept.log);
    log->ClearBrand();
  } else {
    log.reset(new UninstallLog);
    if (present) log->ReadFromBytes(path, std::move(bytes));
  }
  kept.log.reset();
  kept.bytes.clear();

  if (!qualifier.empty()) log->SetBrand(qualifier);
  std::string written;
  if (!record(*log)) {
    // A refused text leaves the file untouched; its refusal has written the line.
    if (log->LastRefusal().refused())
      return RecordingResult::RefusedText(Culprit(log->LastRefusal(), type, component), log->LastRefusal());
    // No section to record in (type 0, no component, no qualifier): the log is
    // written back as it was read, and the call counts as done.
    if (log->Save(logPath, &written) && !written.empty() && EveryFileReadWhole(*log)) {
      kept.path = path;
      kept.bytes = std::move(written);
      kept.log = std::move(log);
    }
    return RecordingResult::Of(RecordingResult::Reason::NothingToRecord);
  }
  if (!log->Save(logPath, &written)) {
    const FileResult& write = log->LastWriteResult();
    DebugLog::Message() << "RecordingCycle: " << path << " could not be saved (" << write.Describe()
                        << "); the item is not recorded" << std::endl;
    return RecordingResult::FileFailed(RecordingResult::Reason::SaveFailed, write);
  }
  // Kept for the next cycle only when reading those bytes back gives this log.
  if (!written.empty() && EveryFileReadWhole(*log)) {
    kept.path = path;
    kept.bytes = std::move(written);
    kept.log = std::move(log);
  }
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

RecordingResult RecordingCycle::RecordItem(int32_t type, const CStdString& component, const CStdString& item,
                                           const CStdString& qualifier) {
  return Run(ItemLogPath(), type, component, qualifier,
             [&](UninstallLog& log) { return log.AddItem(type, component, item); });
}

RecordingResult RecordingCycle::RecordDriver(const CStdString& list, const CStdString& driver,
                                             const CStdString& qualifier) {
  return Run(DriverLogPath(), UninstallLog::ItemSpecial, list, qualifier,
             [&](UninstallLog& log) { return log.SetSpecialValue(list, driver, "1"); });
}

RecordingResult RecordingCycle::RecordAnyItem(const CStdString& component, const CStdString& item,
                                              int32_t itemType, const CStdString& brand) {
  const CStdString qualifier = Brand::GetBrandQualifier(brand);
  uint32_t type = static_cast<uint32_t>(itemType);
  if (type > UninstallLog::ItemSpecial) type = UninstallLog::ItemSpecial;
  return RecordItem(static_cast<int32_t>(type), component, item, qualifier);
}

RecordingResult RecordingCycle::RecordDriverName(const CStdString& driver, const CStdString& brand,
                                                 int32_t listSelector) {
  const CStdString qualifier = Brand::GetBrandQualifier(brand);
  return RecordDriver(listSelector == 1 ? kSecondDriverList : kFirstDriverList, driver, qualifier);
}
