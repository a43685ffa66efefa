// Kernel objects of the simulated machine: mutexes and events, named or not.
//
// A named object lives in a small file under <root>/objects/ that every process
// of the machine maps. A mutex is a robust, process-shared, recursive pthread
// mutex in that file, so it belongs to a thread, may be taken again by it, and
// is handed to the next waiter as abandoned when its owner dies. An event is a
// futex word. Unnamed objects use the same layout in anonymous memory.
//
// Lifetime follows Windows: a named object exists while some process has a
// handle to it. Every process that has the object open holds a shared flock on
// its file (the kernel drops it when the process dies); a process that finds no
// other holder starts the object afresh. Creating, opening and dropping the
// last handle of a process all run under an exclusive flock on
// <root>/objects/.lock, which makes first initialisation safe when two
// processes create the same object at once.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/futex.h>
#include <sys/syscall.h>
#endif

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "winapi/StandIn.h"
#include "winapi/WinApi.h"
#include "winapi/posix/Machine.h"

namespace {

const DWORD kErrorFilenameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
const uint32_t kSharedMagic = 0x434f5253;  // set once the shared part is ready
const uint32_t kHandleMagic = 0x48444e4c;

enum Kind : uint32_t { kMutex = 1, kEvent = 2 };

// The part every process maps. Only plain data: it is zeroed by ftruncate and
// set up in place by whoever creates the object.
struct Shared {
  uint32_t magic;
  uint32_t kind;
  pthread_mutex_t mutex;  // kMutex
  // kMutex: the thread that owns it (0 when none) and how often it has taken
  // it. Written only by the owner: after each take, and before the last release.
  int32_t ownerPid;
  int32_t ownerTid;
  uint32_t ownerDepth;
  uint32_t signaled;     // kEvent, the futex word: 1 when set
  uint32_t manualReset;  // kEvent
};

// One process's view of an object, shared by all its handles to it.
struct Object {
  Kind kind;
  std::string path;      // the object's file; empty when unnamed
  std::string lockPath;  // the machine lock that guards the file
  int fd = -1;
  Shared* shared = nullptr;
  int refs = 0;  // handles, plus calls in progress on them
};

struct Handle {
  uint32_t magic;
  Object* object;
};

// Process-wide tables. Never destroyed: handles may be closed during exit.
struct Tables {
  std::mutex lock;
  std::map<std::string, Object*> named;  // by file path
  std::set<Handle*> handles;
};

Tables& GetTables() {
  static Tables* tables = new Tables;
  return *tables;
}

// The exclusive machine-wide lock around creating, opening and dropping named
// objects. A fresh open file description per holder, so that two threads of one
// process exclude each other as two processes do.
class MachineLock {
 public:
  explicit MachineLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~MachineLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  std::string p = prefix;
  return text.size() >= p.size() && standin::detail::EqualNoCase(text.substr(0, p.size()), p);
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The file name of a named object. "Global\" names are the machine-wide
// namespace; "Local\" and plain names the session's (the stand-in has one
// session). Names are compared with regard to case, as Windows does.
bool ObjectFileName(const std::string& name, std::string* file) {
  if (name.size() > MAX_PATH) {
    SetLastError(kErrorFilenameTooLong);
    return false;
  }
  std::string rest = name;
  std::string space = "local.";
  if (StartsWithNoCase(rest, "Global\\")) {
    space = "global.";
    rest.erase(0, 7);
  } else if (StartsWithNoCase(rest, "Local\\")) {
    rest.erase(0, 6);
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (unsigned char c : rest) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '{' || c == '}' || c == ' ';
    if (plain) {
      escaped += static_cast<char>(c);
    } else {  // backslashes, slashes and everything unusual
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    }
  }
  if (escaped.size() > 200) {  // stays well inside the host's file name limit
    char tail[24];
    std::snprintf(tail, sizeof(tail), "~%016llx", static_cast<unsigned long long>(Fnv1a(name)));
    escaped = escaped.substr(0, 180) + tail;
  }
  *file = space + escaped;
  return true;
}

bool InitMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
            pthread_mutex_init(mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  return ok;
}

// Sets up a zeroed shared part as a new object of the kind.
bool InitShared(Shared* shared, Kind kind, bool manualReset, bool initialState) {
  shared->kind = kind;
  if (kind == kMutex) {
    if (!InitMutex(&shared->mutex)) return false;
  } else {
    shared->manualReset = manualReset ? 1 : 0;
    shared->signaled = initialState ? 1 : 0;
  }
  __atomic_store_n(&shared->magic, kSharedMagic, __ATOMIC_RELEASE);
  return true;
}

Shared* MapShared(int fd) {
  int flags = fd < 0 ? (MAP_SHARED | MAP_ANONYMOUS) : MAP_SHARED;
  void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, flags, fd, 0);
  return memory == MAP_FAILED ? nullptr : static_cast<Shared*>(memory);
}

HANDLE NewHandleLocked(Tables& tables, Object* object) {
  Handle* handle = new Handle{kHandleMagic, object};
  ++object->refs;
  tables.handles.insert(handle);
  return handle;
}

int32_t ThisThreadId() {
#ifdef __linux__
  return static_cast<int32_t>(::syscall(SYS_gettid));
#else
  static std::atomic<int32_t> next{1};
  thread_local int32_t id = next++;
  return id;
#endif
}

// Whether a thread of this process is still alive.
bool ThreadAlive(int32_t tid) {
#ifdef __linux__
  return ::access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0;
#else
  (void)tid;
  return true;
#endif
}

bool OwnedByThisThread(const Shared* shared) {
  return __atomic_load_n(&shared->ownerTid, __ATOMIC_ACQUIRE) == ThisThreadId() &&
         __atomic_load_n(&shared->ownerPid, __ATOMIC_ACQUIRE) == static_cast<int32_t>(::getpid());
}

// Called by the thread that has just taken the mutex; abandoned tells that
// the one before it died holding it, so the count starts again.
void NoteTaken(Shared* shared, bool abandoned) {
  if (!abandoned && OwnedByThisThread(shared)) {
    ++shared->ownerDepth;
    return;
  }
  shared->ownerDepth = 1;
  __atomic_store_n(&shared->ownerPid, static_cast<int32_t>(::getpid()), __ATOMIC_RELEASE);
  __atomic_store_n(&shared->ownerTid, ThisThreadId(), __ATOMIC_RELEASE);
}

// Releases the mutex once. The owner clears itself before the last release,
// while it still holds the mutex; a thread that does not own it changes nothing.
int UnlockMutex(Shared* shared) {
  if (OwnedByThisThread(shared) && --shared->ownerDepth == 0) {
    __atomic_store_n(&shared->ownerTid, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&shared->ownerPid, 0, __ATOMIC_RELEASE);
  }
  return pthread_mutex_unlock(&shared->mutex);
}

// Whether a thread of this process owns the mutex, or has ended owning it and
// the next taker has not yet found it abandoned.
bool OwnedHere(const Object* object) {
  if (object->kind != kMutex) return false;
  const Shared* shared = object->shared;
  int32_t tid = __atomic_load_n(&shared->ownerTid, __ATOMIC_ACQUIRE);
  if (tid == 0 || __atomic_load_n(&shared->ownerPid, __ATOMIC_ACQUIRE) != static_cast<int32_t>(::getpid()))
    return false;
  return ThreadAlive(tid);
}

// Objects closed while a thread of this process owned them, kept to the end.
std::vector<Object*>& Retained() {
  static std::vector<Object*>* retained = new std::vector<Object*>;
  return *retained;
}

// Unmaps and closes what the object holds, and removes its file when no other
// process has it open. The caller holds the tables lock, and the machine lock
// for a named object.
void DestroyObject(Object* object) {
  if (object->kind == kMutex) {
    // As on Windows, a mutex that goes away with its last handle stops being
    // owned; this thread can let go of its own hold at once.
    while (OwnedByThisThread(object->shared) && UnlockMutex(object->shared) == 0) {
    }
  }
  if (OwnedHere(object)) {
    // Another thread of this process owns it. Its robust-list entry points
    // into the mapping, so the mapping stays until the process ends, when the
    // kernel hands the mutex on as abandoned; so does the file's liveness lock,
    // so that nobody starts the object afresh under that entry.
    Retained().push_back(object);
    return;
  }
  if (object->fd >= 0) {
    // The upgrade succeeds only when no other process holds the file.
    if (::flock(object->fd, LOCK_EX | LOCK_NB) == 0) ::unlink(object->path.c_str());
  }
  if (object->shared != nullptr) ::munmap(object->shared, sizeof(Shared));
  if (object->fd >= 0) ::close(object->fd);
  delete object;
}

// Drops one reference; the last one destroys the process's view.
void Unref(Object* object) {
  Tables& tables = GetTables();
  {
    std::lock_guard<std::mutex> guard(tables.lock);
    if (object->refs > 1) {
      --object->refs;
      return;
    }
  }
  std::string lockPath = object->lockPath;
  if (object->path.empty()) {
    std::lock_guard<std::mutex> guard(tables.lock);
    if (--object->refs == 0) DestroyObject(object);
    return;
  }
  MachineLock machineLock(lockPath);
  std::lock_guard<std::mutex> guard(tables.lock);
  if (--object->refs > 0) return;
  auto it = tables.named.find(object->path);
  if (it != tables.named.end() && it->second == object) tables.named.erase(it);
  DestroyObject(object);
}

// The object behind a handle, with a reference held for the call; null (and
// ERROR_INVALID_HANDLE) for anything that is not a live handle of the kind.
Object* Use(HANDLE h, uint32_t kinds) {
  Tables& tables = GetTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  Handle* handle = static_cast<Handle*>(h);
  if (h == nullptr || tables.handles.count(handle) == 0 || handle->magic != kHandleMagic ||
      (handle->object->kind & kinds) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++handle->object->refs;
  return handle->object;
}

HANDLE CreateUnnamed(Kind kind, bool initialOwner, bool manualReset, bool initialState) {
  Shared* shared = MapShared(-1);
  if (shared == nullptr || !InitShared(shared, kind, manualReset, initialState)) {
    if (shared != nullptr) ::munmap(shared, sizeof(Shared));
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Object* object = new Object;
  object->kind = kind;
  object->shared = shared;
  if (kind == kMutex && initialOwner && pthread_mutex_lock(&shared->mutex) == 0) NoteTaken(shared, false);
  Tables& tables = GetTables();
  std::lock_guard<std::mutex> guard(tables.lock);
  HANDLE handle = NewHandleLocked(tables, object);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// Opens the named object, or creates it when no process has it open.
HANDLE CreateNamed(Kind kind, const std::string& name, bool initialOwner, bool manualReset,
                   bool initialState) {
  std::string file;
  if (!ObjectFileName(name, &file)) return nullptr;
  std::string dir = standin::MachineRoot() + "/objects";
  standin::detail::MakeDirectories(dir);
  std::string path = dir + "/" + file;
  std::string lockPath = dir + "/.lock";

  MachineLock machineLock(lockPath);
  if (!machineLock.Held()) {
    standin::detail::SetLastErrorFromErrno(errno);
    return nullptr;
  }
  Tables& tables = GetTables();
  std::lock_guard<std::mutex> guard(tables.lock);

  auto it = tables.named.find(path);
  if (it != tables.named.end()) {  // this process has it open already
    if (it->second->kind != kind) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    HANDLE handle = NewHandleLocked(tables, it->second);
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }

  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    standin::detail::SetLastErrorFromErrno(errno);
    return nullptr;
  }
  auto fail = [&](Shared* shared, DWORD code) -> HANDLE {
    if (shared != nullptr) ::munmap(shared, sizeof(Shared));
    ::close(fd);
    SetLastError(code);
    return nullptr;
  };

  // Nobody else holds the file: whatever is in it is left over from processes
  // that have ended, and the object starts afresh.
  bool fresh = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  Shared* shared = nullptr;
  if (fresh) {
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, sizeof(Shared)) != 0) {
      return fail(nullptr, standin::detail::SetLastErrorFromErrno(errno));
    }
    shared = MapShared(fd);
    if (shared == nullptr || !InitShared(shared, kind, manualReset, initialState)) {
      return fail(shared, ERROR_NOT_ENOUGH_MEMORY);
    }
    if (kind == kMutex && initialOwner) {
      if (pthread_mutex_lock(&shared->mutex) != 0) return fail(shared, ERROR_INVALID_FUNCTION);
      NoteTaken(shared, false);
    }
  } else {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(sizeof(Shared))) {
      return fail(nullptr, ERROR_INVALID_HANDLE);
    }
    shared = MapShared(fd);
    if (shared == nullptr) return fail(nullptr, ERROR_NOT_ENOUGH_MEMORY);
    if (__atomic_load_n(&shared->magic, __ATOMIC_ACQUIRE) != kSharedMagic || shared->kind != kind) {
      return fail(shared, ERROR_INVALID_HANDLE);  // an object of another kind has the name
    }
  }
  // Every holder keeps a shared lock; the machine lock keeps others from
  // looking while an exclusive one turns into it.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return fail(shared, ERROR_INVALID_FUNCTION);

  Object* object = new Object;
  object->kind = kind;
  object->path = path;
  object->lockPath = lockPath;
  object->fd = fd;
  object->shared = shared;
  tables.named[path] = object;
  HANDLE handle = NewHandleLocked(tables, object);
  SetLastError(fresh ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
  return handle;
}

HANDLE Create(Kind kind, LPCSTR name, bool initialOwner, bool manualReset, bool initialState) {
  if (name == nullptr || *name == '\0') return CreateUnnamed(kind, initialOwner, manualReset, initialState);
  return CreateNamed(kind, name, initialOwner, manualReset, initialState);
}

struct timespec Deadline(DWORD milliseconds) {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += milliseconds / 1000;
  ts.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// Milliseconds left until the deadline, 0 when it has passed.
long long Remaining(const struct timespec& deadline) {
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  long long ms = (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000LL;
  return ms > 0 ? ms : 0;
}

DWORD WaitMutex(Object* object, DWORD milliseconds) {
  pthread_mutex_t* mutex = &object->shared->mutex;
  int rc;
  if (milliseconds == INFINITE) {
    rc = pthread_mutex_lock(mutex);
  } else if (milliseconds == 0) {
    rc = pthread_mutex_trylock(mutex);
  } else {
    struct timespec deadline = Deadline(milliseconds);
    rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
  }
  switch (rc) {
    case 0:
      NoteTaken(object->shared, false);
      return WAIT_OBJECT_0;
    case EOWNERDEAD:
      // The owner ended without releasing: this thread owns it now, and the
      // mutex is usable again for everyone after it.
      pthread_mutex_consistent(mutex);
      NoteTaken(object->shared, true);
      return WAIT_ABANDONED;
    case EBUSY:
    case ETIMEDOUT:
      return WAIT_TIMEOUT;
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
  }
}

void FutexWait(uint32_t* word, uint32_t expected, long long milliseconds) {
#ifdef __linux__
  struct timespec relative;
  struct timespec* timeout = nullptr;
  if (milliseconds >= 0) {
    relative.tv_sec = static_cast<time_t>(milliseconds / 1000);
    relative.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    timeout = &relative;
  }
  ::syscall(SYS_futex, word, FUTEX_WAIT, expected, timeout, nullptr, 0);
#else
  (void)word;
  (void)expected;
  ::usleep(static_cast<useconds_t>(milliseconds >= 0 && milliseconds < 2 ? milliseconds : 2) * 1000);
#endif
}

void FutexWakeAll(uint32_t* word) {
#ifdef __linux__
  ::syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
#else
  (void)word;
#endif
}

DWORD WaitEvent(Object* object, DWORD milliseconds) {
  Shared* shared = object->shared;
  struct timespec deadline = Deadline(milliseconds == INFINITE ? 0 : milliseconds);
  for (;;) {
    if (shared->manualReset) {
      if (__atomic_load_n(&shared->signaled, __ATOMIC_ACQUIRE) == 1) return WAIT_OBJECT_0;
    } else {
      uint32_t expected = 1;
      if (__atomic_compare_exchange_n(&shared->signaled, &expected, 0, false, __ATOMIC_ACQ_REL,
                                      __ATOMIC_ACQUIRE)) {
        return WAIT_OBJECT_0;
      }
    }
    long long left = -1;
    if (milliseconds != INFINITE) {
      left = Remaining(deadline);
      if (left == 0) return WAIT_TIMEOUT;
    }
    FutexWait(&shared->signaled, 0, left);
  }
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  return Create(kMutex, name, initialOwner != FALSE, false, false);
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  return Create(kEvent, name, false, manualReset != FALSE, initialState != FALSE);
}

BOOL WINAPI ReleaseMutex(HANDLE h) {
  Object* object = Use(h, kMutex);
  if (object == nullptr) return FALSE;
  int rc = UnlockMutex(object->shared);
  Unref(object);
  if (rc != 0) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI SetEvent(HANDLE h) {
  Object* object = Use(h, kEvent);
  if (object == nullptr) return FALSE;
  __atomic_store_n(&object->shared->signaled, 1, __ATOMIC_RELEASE);
  FutexWakeAll(&object->shared->signaled);
  Unref(object);
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE h) {
  Object* object = Use(h, kEvent);
  if (object == nullptr) return FALSE;
  __atomic_store_n(&object->shared->signaled, 0, __ATOMIC_RELEASE);
  Unref(object);
  return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD milliseconds) {
  Object* object = Use(h, kMutex | kEvent);
  if (object == nullptr) return WAIT_FAILED;
  DWORD result = object->kind == kMutex ? WaitMutex(object, milliseconds) : WaitEvent(object, milliseconds);
  Unref(object);
  return result;
}

BOOL WINAPI CloseHandle(HANDLE h) {
  Tables& tables = GetTables();
  Object* object = nullptr;
  {
    std::lock_guard<std::mutex> guard(tables.lock);
    Handle* handle = static_cast<Handle*>(h);
    auto it = tables.handles.find(handle);
    if (h == nullptr || it == tables.handles.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = handle->object;
    tables.handles.erase(it);
    handle->magic = 0;
    delete handle;
  }
  Unref(object);
  return TRUE;
}

}  // extern "C"
