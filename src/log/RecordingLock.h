// The machine-wide lock around every read, change and write of the log files:
// the recording cycles and the queries of every process take it, so that no
// recording is lost between a query's read and its removal of the sources.
#ifndef CORLOG_LOG_RECORDINGLOCK_H
#define CORLOG_LOG_RECORDINGLOCK_H

#include <cstdint>
#include <memory>

#include "system/Mutex.h"

class RecordingLock {
 public:
  static const char kMutexName[];               // "8FD1B0BE-...-CorLog"
  static constexpr uint32_t kTimeoutMs = 3000;  // wait for the mutex

  enum class State {
    Held,        // this call owns the lock
    TimedOut,    // another holder kept it past the time-out (or left it abandoned)
    NotCreated,  // the mutex could not be created or opened at all
  };

  // Waits for the mutex up to kTimeoutMs. The mutex is opened at the first
  // lock of the process and kept open for its life: opening a named object
  // costs more than waiting for it. One that could not be opened is tried
  // again by the next lock.
  RecordingLock();
  // Releases unless Release did: also after a failed wait, because an
  // abandoned mutex is owned although the wait failed.
  ~RecordingLock();
  RecordingLock(const RecordingLock&) = delete;
  RecordingLock& operator=(const RecordingLock&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::Held; }
  // Releases early; the destructor releases in any case.
  void Release();

 private:
  static std::shared_ptr<Mutex> KeptMutex();

  std::shared_ptr<Mutex> mutex_;
  State state_;
  bool released_;
};

#endif  // CORLOG_LOG_RECORDINGLOCK_H
