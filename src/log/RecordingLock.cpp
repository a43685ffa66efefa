#include "log/RecordingLock.h"

const char RecordingLock::kMutexName[] = "8FD1B0BE-2E6D-4286-8B48-81FE97526E8D-CorLog";

RecordingLock::RecordingLock() : mutex_(kMutexName), state_(State::NotCreated) {
  if (!mutex_.IsValid()) return;
  switch (mutex_.WaitFor(kTimeoutMs)) {
    case Mutex::WaitOutcome::Acquired: state_ = State::Held; break;
    // Owned now, but not as a normal acquisition: the call goes without it,
    // and the mutex's destructor releases it for the next caller.
    case Mutex::WaitOutcome::Abandoned: state_ = State::Abandoned; break;
    case Mutex::WaitOutcome::TimedOut:
    case Mutex::WaitOutcome::Failed: state_ = State::TimedOut; break;
  }
}

void RecordingLock::Release() {
  if (state_ == State::Held) mutex_.Release();
}
