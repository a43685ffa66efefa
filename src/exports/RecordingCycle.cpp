#include "exports/RecordingCycle.h"

#include "diag/DebugLog.h"
#include "ini/AtomicFile.h"
#include "log/RecordingLock.h"
#include "log/UninstallLog.h"

namespace {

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
  UninstallLog log;
  if (!log.Read(logPath) && UninstallLog::IsUnreadable(logPath)) {
    // Writing back what little this call knows would replace the whole log.
    DebugLog::Message() << "RecordingCycle: " << logPath.FullPath()
                        << " cannot be read; the item is not recorded" << std::endl;
    lock.Release();
    return 1;
  }
  if (!qualifier.empty()) log.SetBrand(qualifier);
  record(log);
  log.Save(logPath);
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
