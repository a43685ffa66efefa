// The streams of winapi::OpenFile on the stand-in. A host stdio stream would
// read and write its file behind the stand-in's back; a cookie stream hands
// every transfer to the functions here, which count it (crash points count
// the writes, fault injection every read and write) and fail it the way a
// broken disk would before the host file sees it.
#include "winapi/posix/Streams.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "winapi/StandIn.h"
#include "winapi/posix/CrashPoints.h"
#include "winapi/posix/FaultInjection.h"
#include "winapi/posix/Machine.h"

namespace standin {
namespace detail {
namespace {

// The buffer of the Windows C run-time's streams. It is the stream's own:
// glibc, asked for a buffer size without the buffer, keeps its default size.
const size_t kStreamBuffer = 4096;

// The cookie of a stream, with the stream's buffer (glibc closes the cookie
// last, when it no longer needs the buffer).
struct Stream {
  int fd;
  StreamFile file;
  char buffer[kStreamBuffer];
};

struct TrackedStreams {
  std::mutex lock;
  std::map<FILE*, Stream*> streams;
};

TrackedStreams& Tracked() {
  static TrackedStreams* tracked = new TrackedStreams;  // never destroyed: used at exit
  return *tracked;
}

ssize_t Fail(DWORD error) {
  SetLastError(error);
  errno = ErrnoForError(error);
  return -1;
}

// Writes the bytes to the host file, as many as it takes; the count written.
size_t HostWrite(int fd, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t put = ::write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = EIO;
    if (put <= 0) break;
    done += static_cast<size_t>(put);
  }
  return done;
}

// Hands the bytes to the file in one counted call, however many they are: the
// stream's buffer when it flushes, or the whole buffers of a long text that
// the stream writes straight through, as the Windows C run-time makes one
// WriteFile of each. Stopped at the call, the process writes half of it
// first, as a process killed in the middle of a write can leave it. A call
// made to fail, or one on a full disk, writes nothing; one that the host
// file fails keeps what the host took. A failure answers the bytes written,
// never -1: glibc marks the stream's error on a short count, while -1 from a
// write that bypasses the buffer is taken as a huge count and corrupts the
// stream.
ssize_t StreamWrite(void* cookie, const char* buffer, size_t size) {
  Stream* stream = static_cast<Stream*>(cookie);
  const StreamFile& file = stream->file;
  const std::string bytes = " " + std::to_string(size) + " bytes";
  if (CountCall("WriteFile " + file.hostPath + bytes)) {
    if (!file.diskFull) HostWrite(stream->fd, buffer, size / 2);
    StopNow();
  }
  const DWORD fault = InjectedFault([&] { return "WriteFile " + file.windowsPath + bytes; });
  if (fault != 0 || file.diskFull) {
    Fail(fault != 0 ? fault : ERROR_DISK_FULL);
    return 0;
  }
  const size_t done = HostWrite(stream->fd, buffer, size);
  if (done < size) {
    const int error = errno;
    SetLastErrorFromErrno(error);
    errno = error;
  }
  return static_cast<ssize_t>(done);
}

// A read made to fail, or one that reaches the file's unreadable part, fails
// without moving the file's position.
ssize_t StreamRead(void* cookie, char* buffer, size_t size) {
  Stream* stream = static_cast<Stream*>(cookie);
  const StreamFile& file = stream->file;
  const DWORD fault = InjectedFault([&] { return "ReadFile " + file.windowsPath; });
  if (fault != 0) return Fail(fault);
  if (file.readableBytes >= 0) {
    const off_t at = ::lseek(stream->fd, 0, SEEK_CUR);
    struct stat st;
    if (at >= 0 && ::fstat(stream->fd, &st) == 0 && file.readableBytes < st.st_size) {
      if (at >= file.readableBytes) return Fail(file.readError);
      size = std::min(size, static_cast<size_t>(file.readableBytes - at));
    }
  }
  for (;;) {
    ssize_t got = ::read(stream->fd, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      SetLastErrorFromErrno(error);
      errno = error;
    }
    return got;
  }
}

int StreamSeek(void* cookie, off64_t* position, int whence) {
  off_t result = ::lseek(static_cast<Stream*>(cookie)->fd, static_cast<off_t>(*position), whence);
  if (result < 0) return -1;
  *position = result;
  return 0;
}

int StreamClose(void* cookie) {
  Stream* stream = static_cast<Stream*>(cookie);
  {
    TrackedStreams& tracked = Tracked();
    std::lock_guard<std::mutex> guard(tracked.lock);
    for (auto it = tracked.streams.begin(); it != tracked.streams.end(); ++it) {
      if (it->second == stream) {
        tracked.streams.erase(it);
        break;
      }
    }
  }
  int rc = ::close(stream->fd);
  delete stream;
  return rc;
}

// A stream for writing is always open for reading too, so that a flush can
// take the file's content from its descriptor; the stream's mode still says
// what the caller may do.
int OpenFlags(const std::string& mode) {
  const bool update = mode.find('+') != std::string::npos;
  switch (mode.empty() ? 'r' : mode[0]) {
    case 'w': return O_RDWR | O_CREAT | O_TRUNC;
    case 'a': return O_RDWR | O_CREAT | O_APPEND;
    default: return update ? O_RDWR : O_RDONLY;
  }
}

FILE* OpenStream(const StreamFile& file, const char* mode, bool tracked) {
  int fd = ::open(file.hostPath.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  Stream* cookie = new Stream{fd, file, {}};
  cookie_io_functions_t functions = {StreamRead, StreamWrite, StreamSeek, StreamClose};
  FILE* stream = ::fopencookie(cookie, mode, functions);
  if (stream == nullptr) {
    int error = errno;
    ::close(fd);
    delete cookie;
    errno = error;
    return nullptr;
  }
  ::setvbuf(stream, cookie->buffer, _IOFBF, kStreamBuffer);
  if (tracked) {
    TrackedStreams& streams = Tracked();
    std::lock_guard<std::mutex> guard(streams.lock);
    streams.streams[stream] = cookie;
  }
  return stream;
}

}  // namespace

FILE* OpenTrackedStream(const StreamFile& file, const char* mode) { return OpenStream(file, mode, true); }

FILE* OpenReadStream(const StreamFile& file, const char* mode) { return OpenStream(file, mode, false); }

bool TrackedStream(FILE* stream, int* fd, std::string* hostPath, std::string* windowsPath) {
  TrackedStreams& tracked = Tracked();
  std::lock_guard<std::mutex> guard(tracked.lock);
  auto it = tracked.streams.find(stream);
  if (it == tracked.streams.end()) return false;
  *fd = it->second->fd;
  *hostPath = it->second->file.hostPath;
  *windowsPath = it->second->file.windowsPath;
  return true;
}

}  // namespace detail
}  // namespace standin
