// Fault injection of the stand-in: every call that reaches a file or the
// registry is counted, and a test can make the k-th (or the k-th and every
// later one) fail with a Windows error code, so that it can walk an operation
// through a failure at each of its calls.
//
// The count is this process's own and separate from the crash points', so
// that arming one never moves the numbering of the other.
#include "winapi/posix/FaultInjection.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "winapi/StandIn.h"

namespace standin {
namespace {

struct FaultState {
  std::mutex lock;
  bool environmentRead = false;
  bool armed = false;  // descriptions kept
  unsigned count = 0;
  unsigned failAt = 0;  // 0: nothing fails
  bool onward = false;  // every call after failAt fails too
  DWORD error = 0;
  std::vector<std::string> calls;
  int log = -1;  // CORLOG_STANDIN_FAULT_LOG, when given
};

FaultState& State() {
  static FaultState* state = new FaultState;  // never destroyed: used at exit
  return *state;
}

unsigned EnvironmentNumber(const char* name) {
  const char* text = std::getenv(name);
  return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 0;
}

void ReadEnvironmentLocked(FaultState& state) {
  if (state.environmentRead) return;
  state.environmentRead = true;
  const char* log = std::getenv("CORLOG_STANDIN_FAULT_LOG");
  if (log != nullptr && *log != '\0') state.log = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  const unsigned at = EnvironmentNumber("CORLOG_STANDIN_FAIL_AT");
  const unsigned from = EnvironmentNumber("CORLOG_STANDIN_FAIL_FROM");
  const char* error = std::getenv("CORLOG_STANDIN_FAIL_ERROR");
  if (at == 0 && from == 0 && state.log < 0) return;
  state.armed = true;
  state.failAt = at != 0 ? at : from;
  state.onward = at == 0;
  state.error = error != nullptr ? static_cast<DWORD>(std::strtoul(error, nullptr, 10)) : ERROR_GEN_FAILURE;
}

void ArmLocked(FaultState& state, unsigned k, DWORD error, bool onward, bool armed) {
  state.environmentRead = true;
  state.armed = armed;
  state.count = 0;
  state.failAt = error != 0 ? k : 0;
  state.onward = onward;
  state.error = error;
  state.calls.clear();
}

void WriteLog(int fd, const std::string& line) {
  size_t done = 0;
  while (done < line.size()) {
    ssize_t put = ::write(fd, line.data() + done, line.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<size_t>(put);
  }
}

}  // namespace

void FailFileCall(unsigned k, DWORD error) {
  FaultState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  ArmLocked(state, k, error, false, true);
}

void FailFileCallsFrom(unsigned k, DWORD error) {
  FaultState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  ArmLocked(state, k, error, true, true);
}

void DisarmFaults() {
  FaultState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  ArmLocked(state, 0, 0, false, false);
}

unsigned FaultCallCount() {
  FaultState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  ReadEnvironmentLocked(state);
  return state.count;
}

std::vector<std::string> FaultCalls() {
  FaultState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  ReadEnvironmentLocked(state);
  return state.calls;
}

namespace detail {

DWORD InjectedFault(const std::function<std::string()>& describe) {
  FaultState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  ReadEnvironmentLocked(state);
  const unsigned k = ++state.count;
  const bool fails = state.failAt != 0 && (k == state.failAt || (state.onward && k > state.failAt));
  const DWORD error = fails ? state.error : 0;
  if (state.armed || state.log >= 0) {
    const std::string description = describe();
    if (state.armed) state.calls.push_back(description);
    if (state.log >= 0)
      WriteLog(state.log, description + (fails ? " -> error " + std::to_string(error) : std::string()) + "\n");
  }
  return error;
}

int ErrnoForError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return EEXIST;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    default: return EIO;
  }
}

}  // namespace detail
}  // namespace standin
