#include "log/RecordingLock.h"

#include <mutex>

const char RecordingLock::kMutexName[] = "8FD1B0BE-2E6D-4286-8B48-81FE97526E8D-CorLog";

std::shared_ptr<Mutex> RecordingLock::KeptMutex() {
  static std::mutex guard;
  static std::shared_ptr<Mutex> kept;
  std::lock_guard<std::mutex> hold(guard);
  if (kept == nullptr || !kept->IsValid()) kept = std::make_shared<Mutex>(kMutexName);
  return kept;
}

RecordingLock::RecordingLock() : mutex_(KeptMutex()), state_(State::NotCreated), released_(false) {
  if (mutex_->IsValid()) state_ = mutex_->Wait(kTimeoutMs) ? State::Held : State::TimedOut;
}

RecordingLock::~RecordingLock() {
  if (!released_) mutex_->Release();
}

void RecordingLock::Release() {
  if (state_ == State::Held && !released_) {
    mutex_->Release();
    released_ = true;
  }
}
