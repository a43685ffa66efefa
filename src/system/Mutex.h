// A thin owner of one named Windows mutex: made unowned, waited for, released.
// The destructor releases what this object's waits took and were not
// released, so the mutex never stays held; it calls the system only then.
#ifndef CORLOG_SYSTEM_MUTEX_H
#define CORLOG_SYSTEM_MUTEX_H

#include <cstdint>

#include "common/CStdString.h"
#include "winapi/WinApi.h"

class Mutex {
 public:
  // Creates or opens the mutex; on Windows 2000 and later in the "Global\"
  // namespace. Never waits.
  explicit Mutex(const CStdString& name);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // True only when the calling thread now owns the mutex through a normal
  // acquisition (not after a time-out, a failure or an abandoned owner).
  bool Wait(uint32_t timeoutMs);
  // How a wait ended, for callers that must say why they go without the lock.
  // After Abandoned the calling thread owns the mutex all the same.
  enum class WaitOutcome { Acquired, TimedOut, Abandoned, Failed };
  WaitOutcome WaitFor(uint32_t timeoutMs);
  bool Release();

  // The name as used, with the prefix when one was added.
  const CStdString& GetName() const { return name_; }
  bool IsValid() const { return handle_ != nullptr; }
  // Why the mutex could not be created or opened; 0 when it was.
  DWORD CreateError() const { return createError_; }

 private:
  CStdString name_;
  HANDLE handle_;
  DWORD createError_;
  // The waits of this object that took the mutex (normally or abandoned)
  // and were not released yet: a release without one would only fail.
  uint32_t owned_ = 0;
};

#endif  // CORLOG_SYSTEM_MUTEX_H
