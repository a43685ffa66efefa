// The recording cycle that every recording export runs: under the
// machine-wide mutex, read "CorFiles.usr", record one item, write it back.
#ifndef CORLOG_EXPORTS_RECORDINGCYCLE_H
#define CORLOG_EXPORTS_RECORDINGCYCLE_H

#include <cstdint>
#include <memory>

#include "common/CStdString.h"
#include "system/Mutex.h"
#include "system/PathObject.h"

class RecordingCycle {
 public:
  static const char kMutexName[];               // "8FD1B0BE-...-CorLog"
  static constexpr uint32_t kTimeoutMs = 3000;  // wait for the mutex

  // 1 when the mutex was obtained (the item was then recorded as far as it
  // could be), 0 otherwise.
  static int RecordItem(int32_t type, const CStdString& component, const CStdString& item,
                        const CStdString& qualifier);
  // The driver cycle: sets the driver name to "1" in the list's "_Special" section.
  static int RecordDriver(const CStdString& list, const CStdString& driver, const CStdString& qualifier);

  // The log's mutex, opened at the first call and kept open for the life of
  // the process: opening a named object costs more than waiting for it. Each
  // call still waits for it and releases it. One that could not be opened is
  // tried again at the next call.
  static std::shared_ptr<Mutex> LogMutex();

  // Holds the log's mutex for one scope: waits in the constructor and
  // releases when it goes, on every way out. It releases even after a failed
  // wait, because an abandoned mutex is owned although the wait failed.
  class Lock {
   public:
    Lock() : mutex_(LogMutex()), held_(mutex_->Wait(kTimeoutMs)) {}
    ~Lock() { mutex_->Release(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    bool Held() const { return held_; }

   private:
    std::shared_ptr<Mutex> mutex_;
    bool held_;
  };

  // The log path of each cycle kind, made at its first use in the process.
  static const PathObject& ItemLogPath();
  static const PathObject& DriverLogPath();
};

#endif  // CORLOG_EXPORTS_RECORDINGCYCLE_H
