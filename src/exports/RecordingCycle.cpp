#include "exports/RecordingCycle.h"

#include "ini/AtomicFile.h"
#include "log/UninstallLog.h"
#include "diag/DebugLog.h"
#include "system/Mutex.h"
#include "system/SystemPath.h"

const char RecordingCycle::kMutexName[] = "8FD1B0BE-2E6D-4286-8B48-81FE97526E8D-CorLog";

namespace {

// Each cycle kind keeps its own path, made once; a function-local static is
// initialised exactly once even when two threads make their first call together.
PathObject MakeLogPath() {
  SystemPath path(SystemPath::PATH_SYSTEM, true);
  if (!path.HasFileName()) path.SetFileName(UninstallLog::kRecordingLogName);
  return path;
}

template <typename Record>
int Run(const PathObject& logPath, const CStdString& qualifier, Record record) {
  Mutex mutex(RecordingCycle::kMutexName);
  if (!mutex.Wait(RecordingCycle::kTimeoutMs)) return 0;
  // A write into the log that a stopped process left is completed first; a
  // log that cannot be completed may be cut, and is neither read nor written.
  if (!AtomicFile::FinishInterrupted(logPath.FullPath()).Ok()) {
    DebugLog::Message() << "RecordingCycle: " << logPath.FullPath()
                        << " could not be completed; the item is not recorded" << std::endl;
    mutex.Release();
    return 0;
  }
  UninstallLog log;
  if (!log.Read(logPath) && UninstallLog::IsUnreadable(logPath)) {
    // Writing back what little this call knows would replace the whole log.
    DebugLog::Message() << "RecordingCycle: " << logPath.FullPath()
                        << " cannot be read; the item is not recorded" << std::endl;
    mutex.Release();
    return 1;
  }
  if (!qualifier.empty()) log.SetBrand(qualifier);
  record(log);
  log.Save(logPath);
  mutex.Release();
  return 1;
}

}  // namespace

const PathObject& RecordingCycle::ItemLogPath() {
  static const PathObject path = MakeLogPath();
  return path;
}

const PathObject& RecordingCycle::DriverLogPath() {
  static const PathObject path = MakeLogPath();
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
