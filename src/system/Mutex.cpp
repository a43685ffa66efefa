#include "system/Mutex.h"

#include <ostream>

#include "diag/DebugLog.h"
#include "system/OSInfo.h"

Mutex::Mutex(const CStdString& name) : name_(name), handle_(nullptr), createError_(0) {
  // Windows 2000 and later have a namespace shared by all logon sessions;
  // setup programs in different sessions must exclude each other.
  if (OSInfo::Detected().is2KOrLater()) name_ = "Global\\" + name_;
  handle_ = CreateMutexA(nullptr, FALSE, name_.c_str());
  if (handle_ == nullptr) {
    DWORD error = GetLastError();
    createError_ = error;
    // One statement, so that the three lines stay together.
    DebugLog::Message() << "Mutex::ctor: Could not get a handle to the mutex." << std::endl
                        << "\tMutex name: " << name_ << std::endl
                        << "\tError code: " << static_cast<unsigned long>(error) << std::endl;
  }
}

Mutex::~Mutex() {
  // After an abandoned wait, or an early way out of the caller, the mutex
  // must not stay held.
  while (owned_ > 0 && Release()) {
  }
  if (handle_ != nullptr) CloseHandle(handle_);
}

bool Mutex::Wait(uint32_t timeoutMs) {
  // WAIT_ABANDONED gives ownership too, but the state it guarded may be half
  // written, so it does not count as a normal acquisition.
  return WaitFor(timeoutMs) == WaitOutcome::Acquired;
}

Mutex::WaitOutcome Mutex::WaitFor(uint32_t timeoutMs) {
  if (handle_ == nullptr) return WaitOutcome::Failed;
  switch (WaitForSingleObject(handle_, timeoutMs)) {
    case WAIT_OBJECT_0: ++owned_; return WaitOutcome::Acquired;
    case WAIT_ABANDONED: ++owned_; return WaitOutcome::Abandoned;
    case WAIT_TIMEOUT: return WaitOutcome::TimedOut;
    default: return WaitOutcome::Failed;
  }
}

bool Mutex::Release() {
  if (handle_ == nullptr || owned_ == 0) return false;
  if (ReleaseMutex(handle_) == FALSE) return false;
  --owned_;
  return true;
}
