// Crash points of the stand-in: every call that changes a file is counted, a
// test can stop the process right before one of them, and with power loss the
// files this process changed are put back as the disk would hold them (the
// model is described in StandIn.h).
//
// What reached the disk is kept per file object, not per name, since a rename
// carries a file's flushed content to its new name: each object has the
// content last flushed. The names are kept as they stood when this process
// first touched each path, plus the journal of name changes since, with the
// length of its part that reached the disk.
#include "winapi/posix/CrashPoints.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "winapi/StandIn.h"
#include "winapi/WinApi.h"

namespace standin {
namespace {

const int kNoFile = -1;

struct NameChange {
  enum Kind { kCreate, kRename, kDelete } kind;
  std::string path;  // the created or deleted name, or the rename's source
  std::string target;  // the rename's target
  int object;
};

struct CrashState {
  std::mutex lock;
  bool environmentRead = false;
  bool armed = false;
  unsigned count = 0;
  unsigned stopAt = 0;
  Stop how = Stop::kKill;
  std::vector<std::string> calls;

  bool Tracking() const { return armed && how != Stop::kKill; }

  std::vector<std::string> durable;  // per object: its content on the disk
  std::map<int, std::string> last;  // per object: its content when it last changed name
  std::map<std::string, int> initial;  // per tracked path: its object when first touched
  std::map<std::string, int> current;  // per tracked path: its object now
  std::vector<NameChange> journal;
  size_t journalOnDisk = 0;
};

CrashState& State() {
  static CrashState* state = new CrashState;  // never destroyed: used at exit
  return *state;
}

bool ReadHostFile(const std::string& path, std::string* bytes) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  bool ok = true;
  bytes->clear();
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    bytes->append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return ok;
}

// The whole content of an open file, read without moving its position.
std::string ReadDescriptor(int fd) {
  std::string bytes;
  char buffer[8192];
  off_t offset = 0;
  for (;;) {
    ssize_t got = ::pread(fd, buffer, sizeof(buffer), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    offset += got;
  }
  return bytes;
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  ::close(fd);
}

void ReadEnvironmentLocked(CrashState& state) {
  if (state.environmentRead) return;
  state.environmentRead = true;
  const char* stopAt = std::getenv("CORLOG_STANDIN_STOP_AT");
  const char* powerLoss = std::getenv("CORLOG_STANDIN_POWER_LOSS");
  Stop how = Stop::kKill;
  if (powerLoss != nullptr && std::strcmp(powerLoss, "1") == 0) how = Stop::kPowerLoss;
  if (powerLoss != nullptr && std::strcmp(powerLoss, "keep-writes") == 0) how = Stop::kPowerLossKeepingWrites;
  if (powerLoss != nullptr && std::strcmp(powerLoss, "keep-names") == 0) how = Stop::kPowerLossKeepingNames;
  unsigned k = stopAt != nullptr ? static_cast<unsigned>(std::strtoul(stopAt, nullptr, 10)) : 0;
  if (k == 0 && how == Stop::kKill) return;
  state.armed = true;
  state.stopAt = k;
  state.how = how;
}

// Starts tracking a path as it stands on the host before this process changes it.
void TrackLocked(CrashState& state, const std::string& path) {
  if (state.current.count(path) != 0) return;
  int object = kNoFile;
  struct stat st;
  std::string bytes;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ReadHostFile(path, &bytes)) {
    object = static_cast<int>(state.durable.size());
    state.durable.push_back(bytes);
  }
  state.initial[path] = object;
  state.current[path] = object;
}

// What an object holds now: read where it stands, or as it was when it last
// left a name.
std::string LatestContentLocked(CrashState& state, int object) {
  for (const auto& entry : state.current) {
    std::string bytes;
    if (entry.second == object && ReadHostFile(entry.first, &bytes)) return bytes;
  }
  auto it = state.last.find(object);
  return it != state.last.end() ? it->second : state.durable[static_cast<size_t>(object)];
}

// Puts every tracked path back as the disk holds it: the names as the part of
// the journal on the disk leaves them (all of it, when names are kept), each
// with its object's flushed content (or all that was written to it, when
// writes are kept).
void PlayPowerLossLocked(CrashState& state) {
  std::map<std::string, int> names = state.initial;
  const size_t journaled = state.how == Stop::kPowerLossKeepingNames ? state.journal.size() : state.journalOnDisk;
  for (size_t i = 0; i < journaled; ++i) {
    const NameChange& change = state.journal[i];
    switch (change.kind) {
      case NameChange::kCreate: names[change.path] = change.object; break;
      case NameChange::kRename:
        names[change.path] = kNoFile;
        names[change.target] = change.object;
        break;
      case NameChange::kDelete: names[change.path] = kNoFile; break;
    }
  }
  std::map<std::string, std::string> contents;  // all read before any is written
  for (const auto& entry : names) {
    if (entry.second == kNoFile) continue;
    contents[entry.first] = state.how == Stop::kPowerLossKeepingWrites
                                ? LatestContentLocked(state, entry.second)
                                : state.durable[static_cast<size_t>(entry.second)];
  }
  for (const auto& entry : names) {
    if (entry.second == kNoFile)
      ::unlink(entry.first.c_str());
    else
      WriteHostFile(entry.first, contents[entry.first]);
  }
}

}  // namespace

void ArmCrashPoints(unsigned stopAt, Stop how) {
  CrashState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.environmentRead = true;
  state.armed = true;
  state.count = 0;
  state.stopAt = stopAt;
  state.how = how;
  state.calls.clear();
  state.durable.clear();
  state.last.clear();
  state.initial.clear();
  state.current.clear();
  state.journal.clear();
  state.journalOnDisk = 0;
}

void DisarmCrashPoints() {
  ArmCrashPoints(0, Stop::kKill);
  CrashState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.armed = false;
}

void StopAtFileCall(unsigned k) { ArmCrashPoints(k, Stop::kKill); }

unsigned FileCallCount() {
  CrashState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.count;
}

std::vector<std::string> CountedCalls() {
  CrashState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.calls;
}

void StopNow() {
  CrashState& state = State();
  state.lock.lock();  // held until the end: no other thread changes a file now
  if (state.Tracking()) PlayPowerLossLocked(state);
  ::_exit(kStoppedExitCode);
}

namespace detail {

bool CountCall(const std::string& description) {
  CrashState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  ReadEnvironmentLocked(state);
  ++state.count;
  if (!state.armed) return false;
  state.calls.push_back(description);
  return state.stopAt != 0 && state.count == state.stopAt;
}

void CountedCall(const std::string& description) {
  if (CountCall(description)) StopNow();
}

bool CrashPointsArmed() {
  CrashState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  ReadEnvironmentLocked(state);
  return state.armed;
}

void BeforeChange(const std::string& hostPath) {
  CrashState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.Tracking()) return;
  // A path already tracked: note what its file holds before it changes.
  auto known = state.current.find(hostPath);
  if (known != state.current.end()) {
    std::string bytes;
    if (known->second != kNoFile && ReadHostFile(hostPath, &bytes)) state.last[known->second] = bytes;
    return;
  }
  TrackLocked(state, hostPath);
}

void Created(const std::string& hostPath) {
  CrashState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.Tracking()) return;
  TrackLocked(state, hostPath);
  int object = static_cast<int>(state.durable.size());
  state.durable.push_back(std::string());
  state.current[hostPath] = object;
  state.journal.push_back({NameChange::kCreate, hostPath, std::string(), object});
}

void Flushed(const std::string& hostPath, int fd) {
  CrashState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.Tracking()) return;
  TrackLocked(state, hostPath);
  int object = state.current[hostPath];
  if (object != kNoFile) state.durable[static_cast<size_t>(object)] = ReadDescriptor(fd);
  state.journalOnDisk = state.journal.size();
}

void Renamed(const std::string& fromHost, const std::string& toHost, bool writeThrough) {
  CrashState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.Tracking()) return;
  TrackLocked(state, fromHost);
  TrackLocked(state, toHost);
  int object = state.current[fromHost];
  state.current[fromHost] = kNoFile;
  state.current[toHost] = object;
  state.journal.push_back({NameChange::kRename, fromHost, toHost, object});
  if (writeThrough) state.journalOnDisk = state.journal.size();
}

void Deleted(const std::string& hostPath) {
  CrashState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (!state.Tracking()) return;
  TrackLocked(state, hostPath);
  state.current[hostPath] = kNoFile;
  state.journal.push_back({NameChange::kDelete, hostPath, std::string(), kNoFile});
}

}  // namespace detail
}  // namespace standin
