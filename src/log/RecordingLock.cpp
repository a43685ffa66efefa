/*
 * Turns one bounded wait on a named mutex into a state that stays fixed, even after Release.
 */
#include "log/RecordingLock.h"

const char RecordingLock::kMutexName[] = "8FD1B0BE-2E6D-4286-8B48-81FE97526E8D-CorLog";

RecordingLock::RecordingLock() : mutex_(kMutexName), state_(State::NotCreated) {
  if (mutex_.IsValid()) state_ = mutex_.Wait(kTimeoutMs) ? State::Held : State::TimedOut;
}

void RecordingLock::Release() {
  if (state_ == State::Held) mutex_.Release();
}
