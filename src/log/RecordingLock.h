// The machine-wide lock around every read, change and write of the log files:
// the recording cycles and the queries of every process take it, so that no
// recording is lost between a query's read and its removal of the sources.
#ifndef CORLOG_LOG_RECORDINGLOCK_H
#define CORLOG_LOG_RECORDINGLOCK_H

#include <cstdint>

#include "system/Mutex.h"

class RecordingLock {
 public:
  static const char kMutexName[];               // "8FD1B0BE-...-CorLog"
  static constexpr uint32_t kTimeoutMs = 3000;  // wait for the mutex

  enum class State {
    Held,        // this call owns the lock
    TimedOut,    // another holder kept it past the time-out
    Abandoned,   // its holder ended without releasing it: what it guarded may be half done
    NotCreated,  // the mutex could not be created or opened at all
  };

  // Creates or opens the mutex and waits for it up to kTimeoutMs.
  RecordingLock();
  ~RecordingLock() = default;
  RecordingLock(const RecordingLock&) = delete;
  RecordingLock& operator=(const RecordingLock&) = delete;

  State state() const { return state_; }
  bool held() const { return state_ == State::Held; }
  // With NotCreated: the error code of the failed creation.
  uint32_t createError() const { return mutex_.CreateError(); }
  // Releases early; the destructor of the mutex releases in any case.
  void Release();

 private:
  Mutex mutex_;
  State state_;
};

#endif  // CORLOG_LOG_RECORDINGLOCK_H
