#include "exports/RecordingCycle.h"

#include <memory>
#include <string>

#include "diag/DebugLog.h"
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
bool ReadWhole(const UninstallLog& log) {
  for (const IniFile::ReadReport& report : log.GetReadReports()) {
    if (!report.opened || report.skipped != 0 || !report.keptAs.empty()) return false;
  }
  return true;
}

template <typename Record>
int Run(const PathObject& logPath, const CStdString& qualifier, Record record) {
  RecordingLock lock;
  if (!lock.held()) return 0;
  // A write into the log that a stopped process left is completed first; a
  // log that cannot be completed may be cut, and is neither read nor written.
  if (!AtomicFile::FinishInterrupted(logPath.FullPath()).Ok()) {
    DebugLog::Message() << "RecordingCycle: " << logPath.FullPath()
                        << " could not be completed; the item is not recorded" << std::endl;
    return 0;
  }
  const CStdString path = logPath.FullPath();
  KeptLog& kept = Kept();
  std::unique_ptr<UninstallLog> log;
  std::string bytes;
  const bool read = TextFile::ReadBytes(path, bytes);
  if (read && kept.log != nullptr && kept.path == path && kept.bytes == bytes) {
    log = std::move(kept.log);
    log->ClearBrand();
  } else {
    log.reset(new UninstallLog);
    if (read) {
      log->ReadFromBytes(path, bytes);
    } else if (UninstallLog::IsUnreadable(logPath)) {
      // Writing back what little this call knows would replace the whole log.
      DebugLog::Message() << "RecordingCycle: " << path << " cannot be read; the item is not recorded"
                          << std::endl;
      lock.Release();
      return 1;
    }
  }
  kept.log.reset();
  kept.bytes.clear();

  if (!qualifier.empty()) log->SetBrand(qualifier);
  record(*log);
  std::string written;
  if (log->Save(logPath, &written) && !written.empty() && ReadWhole(*log)) {
    kept.path = path;
    kept.bytes = std::move(written);
    kept.log = std::move(log);
  }
  lock.Release();
  return 1;
}

}  // namespace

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

int RecordingCycle::RecordItem(int32_t type, const CStdString& component, const CStdString& item,
                               const CStdString& qualifier) {
  return Run(ItemLogPath(), qualifier,
             [&](UninstallLog& log) { log.AddItem(type, component, item); });
}

int RecordingCycle::RecordDriver(const CStdString& list, const CStdString& driver,
                                 const CStdString& qualifier) {
  return Run(DriverLogPath(), qualifier,
             [&](UninstallLog& log) { log.SetSpecialValue(list, driver, "1"); });
}
