// Files and directories of the simulated machine: the Windows file calls over
// POSIX, with the Windows error codes and the read-only attribute (kept as the
// owner's write bit, since root may write anything on the host).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "winapi/StandIn.h"
#include "winapi/WinApi.h"
#include "winapi/posix/Machine.h"

using standin::MapPath;
using standin::detail::SetLastErrorFromErrno;

namespace {

thread_local DWORD t_lastError = 0;

const DWORD kErrorDirectory = 267;  // ERROR_DIRECTORY: the name is not a folder

bool Stat(const std::string& host, struct stat* st) { return ::stat(host.c_str(), st) == 0; }

// Makes a rename in the folder of that host path durable: the folder's entries
// are flushed (what the write-through of a move promises), not the whole system.
void SyncFolderOf(const std::string& host) {
  size_t slash = host.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool ParentExists(const std::string& host) {
  size_t slash = host.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  struct stat st;
  return Stat(host.substr(0, slash), &st) && S_ISDIR(st.st_mode);
}

// ERROR_FILE_NOT_FOUND when the folder exists, else ERROR_PATH_NOT_FOUND.
BOOL FailMissing(const std::string& host) {
  SetLastError(ParentExists(host) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  return FALSE;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// A stream whose writes fail as on a full disk.
struct FullDiskCookie {
  FILE* real;
};

ssize_t FullDiskWrite(void*, const char*, size_t) {
  SetLastError(ERROR_DISK_FULL);
  errno = ENOSPC;
  return -1;
}

ssize_t FullDiskRead(void* cookie, char* buffer, size_t size) {
  return static_cast<ssize_t>(fread(buffer, 1, size, static_cast<FullDiskCookie*>(cookie)->real));
}

int FullDiskClose(void* cookie) {
  FullDiskCookie* c = static_cast<FullDiskCookie*>(cookie);
  int rc = fclose(c->real);
  delete c;
  return rc;
}

// A stream whose writes are counted as file-system calls while a stop is
// asked for; stopped at a write, it writes half of it first, as a process
// killed in the middle of a write leaves it.
struct CountingCookie {
  FILE* real;
  int fd;
  FILE* stream;  // the stream made over it
};

std::mutex& CountingLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// The host descriptor of each counting stream, which has none of its own.
std::map<FILE*, int>& CountingStreams() {
  static std::map<FILE*, int>* streams = new std::map<FILE*, int>;
  return *streams;
}

ssize_t CountingWrite(void* cookie, const char* buffer, size_t size) {
  CountingCookie* c = static_cast<CountingCookie*>(cookie);
  if (standin::detail::IsStopCall()) {
    if (size > 1 && ::write(c->fd, buffer, size / 2) < 0) {
      // stopped all the same
    }
    standin::detail::Stop();
  }
  return ::write(c->fd, buffer, size);
}

ssize_t CountingRead(void* cookie, char* buffer, size_t size) {
  return ::read(static_cast<CountingCookie*>(cookie)->fd, buffer, size);
}

int CountingSeek(void* cookie, off64_t* offset, int whence) {
  off_t position = ::lseek(static_cast<CountingCookie*>(cookie)->fd, static_cast<off_t>(*offset), whence);
  if (position < 0) return -1;
  *offset = position;
  return 0;
}

int CountingClose(void* cookie) {
  CountingCookie* c = static_cast<CountingCookie*>(cookie);
  {
    std::lock_guard<std::mutex> guard(CountingLock());
    CountingStreams().erase(c->stream);
  }
  int rc = fclose(c->real);
  delete c;
  return rc;
}

// The host descriptor under a stream of the layer.
int HostDescriptor(FILE* stream) {
  int fd = ::fileno(stream);
  if (fd >= 0) return fd;
  std::lock_guard<std::mutex> guard(CountingLock());
  auto it = CountingStreams().find(stream);
  return it == CountingStreams().end() ? -1 : it->second;
}

bool ValidComponent83(const std::string& part) {
  size_t dot = part.find('.');
  std::string name = part.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : part.substr(dot + 1);
  if (name.empty() || name.size() > 8 || ext.size() > 3) return false;
  if (ext.find('.') != std::string::npos) return false;
  for (char c : part)
    if (c == ' ' || c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']') return false;
  return true;
}

// The 8.3 form of a long name with the number n: at most six characters of the
// name (fewer when the number needs more room), "~n", and three of the extension.
std::string Short83(const std::string& part, unsigned n) {
  size_t dot = part.find_last_of('.');
  std::string name = part.substr(0, dot == 0 ? std::string::npos : dot);
  std::string ext = (dot == std::string::npos || dot == 0) ? "" : part.substr(dot + 1);
  const std::string tail = "~" + std::to_string(n);
  std::string base;
  for (char c : name) {
    if (c == ' ' || c == '.' || c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']')
      continue;
    base += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base.size() == 8 - tail.size()) break;
  }
  std::string shortExt;
  for (char c : ext) {
    if (c == ' ') continue;
    shortExt += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (shortExt.size() == 3) break;
  }
  std::string result = base + tail;
  if (!shortExt.empty()) result += "." + shortExt;
  return result;
}

// The short name of one component in its folder. Long names that would
// shorten alike are numbered ~1, ~2, ... in the order of their names, so that
// no two entries of a folder share a short name.
std::string ShortComponent(const std::string& hostFolder, const std::string& part) {
  if (part == "." || part == ".." || ValidComponent83(part)) return part;
  const std::string stem = Short83(part, 1);
  std::vector<std::string> alike;
  if (DIR* dir = ::opendir(hostFolder.c_str())) {
    while (struct dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == ".." || ValidComponent83(name)) continue;
      if (Short83(name, 1) == stem) alike.push_back(standin::detail::FoldAscii(name));
    }
    ::closedir(dir);
  }
  std::sort(alike.begin(), alike.end());
  auto it = std::find(alike.begin(), alike.end(), standin::detail::FoldAscii(part));
  unsigned n = it == alike.end() ? 1 : static_cast<unsigned>(it - alike.begin()) + 1;
  return Short83(part, n);
}

}  // namespace

extern "C" {

DWORD WINAPI GetLastError(void) { return t_lastError; }
void WINAPI SetLastError(DWORD code) { t_lastError = code; }

DWORD WINAPI GetFileAttributesA(LPCSTR path) {
  if (path == nullptr || *path == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string host = MapPath(path);
  struct stat st;
  if (!Stat(host, &st)) {
    FailMissing(host);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY | (IsReadOnly(st) ? FILE_ATTRIBUTE_READONLY : 0);
  return IsReadOnly(st) ? (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE) : FILE_ATTRIBUTE_ARCHIVE;
}

BOOL WINAPI SetFileAttributesA(LPCSTR path, DWORD attributes) {
  if (path == nullptr || *path == '\0') return Fail(ERROR_PATH_NOT_FOUND);
  std::string host = MapPath(path);
  struct stat st;
  if (!Stat(host, &st)) return FailMissing(host);
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (::chmod(host.c_str(), mode) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR path) {
  if (path == nullptr || *path == '\0') return Fail(ERROR_PATH_NOT_FOUND);
  standin::detail::CountFileCall();
  std::string host = MapPath(path);
  struct stat st;
  if (!Stat(host, &st)) return FailMissing(host);
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (standin::detail::IsInUse(host) || standin::detail::IsHeldByReader(host))
    return Fail(ERROR_SHARING_VIOLATION);
  if (IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
  if (::unlink(host.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  if (path == nullptr || *path == '\0') return Fail(ERROR_PATH_NOT_FOUND);
  std::string host = MapPath(path);
  struct stat st;
  if (Stat(host, &st)) return Fail(ERROR_ALREADY_EXISTS);
  if (!ParentExists(host)) return Fail(ERROR_PATH_NOT_FOUND);
  if (::mkdir(host.c_str(), 0777) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR path) {
  if (path == nullptr || *path == '\0') return Fail(ERROR_PATH_NOT_FOUND);
  std::string host = MapPath(path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  struct stat st;
  if (!Stat(host, &st)) return FailMissing(host);
  if (!S_ISDIR(st.st_mode)) return Fail(kErrorDirectory);
  if (standin::detail::IsInUse(host)) return Fail(ERROR_SHARING_VIOLATION);
  if (::rmdir(host.c_str()) != 0) {
    SetLastErrorFromErrno(errno == EEXIST ? ENOTEMPTY : errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
  if (existing == nullptr || *existing == '\0') return Fail(ERROR_PATH_NOT_FOUND);
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    if (!standin::detail::DelayedMoveAvailable()) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    standin::detail::RecordDelayedMove(existing, target == nullptr ? "" : target);
    return TRUE;
  }
  if (target == nullptr || *target == '\0') return Fail(ERROR_INVALID_PARAMETER);
  standin::detail::CountFileCall();
  std::string from = MapPath(existing);
  std::string to = MapPath(target);
  struct stat st;
  if (!Stat(from, &st)) return FailMissing(from);
  if (standin::detail::IsInUse(from) || standin::detail::IsHeldByReader(from))
    return Fail(ERROR_SHARING_VIOLATION);
  struct stat targetStat;
  if (Stat(to, &targetStat)) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(targetStat.st_mode) || IsReadOnly(targetStat)) return Fail(ERROR_ACCESS_DENIED);
    if (standin::detail::IsInUse(to)) return Fail(ERROR_SHARING_VIOLATION);
    // A reader that does not share deletion keeps the name from being replaced.
    if (standin::detail::IsHeldByReader(to)) return Fail(ERROR_ACCESS_DENIED);
  } else if (!ParentExists(to)) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (flags & MOVEFILE_WRITE_THROUGH) SyncFolderOf(to);
  return TRUE;
}

DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  if (longPath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string path = longPath;
  struct stat st;
  std::string host = MapPath(path);
  if (!Stat(host, &st)) {
    FailMissing(host);
    return 0;
  }
  // Shorten every component after the drive.
  std::string result;
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':') {
    result = path.substr(0, 2);
    pos = 2;
  }
  while (pos < path.size()) {
    size_t next = path.find_first_of("\\/", pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    result += part.empty() ? part : ShortComponent(MapPath(path.substr(0, pos)), part);
    if (next < path.size()) result += path[next];
    pos = next + 1;
  }
  return standin::detail::CopyOut(result, shortPath, size);
}

}  // extern "C"

namespace winapi {

namespace {

FILE* OpenStream(const char* path, const char* mode) {
  if (path == nullptr || *path == '\0' || mode == nullptr) {
    errno = ENOENT;
    return nullptr;
  }
  std::string host = MapPath(path);
  std::string m = mode;
  bool writing = m.find_first_of("wa+") != std::string::npos;
  if (writing) standin::detail::CountFileCall();
  struct stat st;
  bool exists = Stat(host, &st);
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EACCES;
    return nullptr;
  }
  if (exists && standin::detail::IsInUse(host)) {
    errno = EACCES;
    return nullptr;
  }
  if (exists && standin::detail::IsReadLocked(host) && m.find_first_of("r+") != std::string::npos) {
    errno = EACCES;
    return nullptr;
  }
  if (writing && exists && IsReadOnly(st)) {
    errno = EACCES;
    return nullptr;
  }
  FILE* real = ::fopen(host.c_str(), mode);
  if (real == nullptr || !writing) return real;
  if (!standin::detail::DiskFull()) {
    if (!standin::detail::StopArmed()) return real;
    cookie_io_functions_t counting = {CountingRead, CountingWrite, CountingSeek, CountingClose};
    CountingCookie* cookie = new CountingCookie{real, ::fileno(real), nullptr};
    FILE* stream = ::fopencookie(cookie, mode, counting);
    if (stream == nullptr) {
      ::fclose(real);
      delete cookie;
      return nullptr;
    }
    std::lock_guard<std::mutex> guard(CountingLock());
    cookie->stream = stream;
    CountingStreams()[stream] = cookie->fd;
    return stream;
  }
  cookie_io_functions_t functions = {FullDiskRead, FullDiskWrite, nullptr, FullDiskClose};
  FullDiskCookie* cookie = new FullDiskCookie{real};
  FILE* full = ::fopencookie(cookie, mode, functions);
  if (full == nullptr) {
    ::fclose(real);
    delete cookie;
  }
  return full;
}

}  // namespace

// A failure also sets the thread's last error, as the Windows C run-time
// leaves that of its CreateFile.
FILE* OpenFile(const char* path, const char* mode) {
  FILE* stream = OpenStream(path, mode);
  if (stream == nullptr) SetLastErrorFromErrno(errno);
  return stream;
}

bool CommitFile(FILE* stream) {
  if (stream == nullptr) return false;
  standin::detail::CountFileCall();
  if (::fflush(stream) != 0) {
    if (errno != 0) SetLastErrorFromErrno(errno);
    return false;
  }
  if (standin::detail::FlushFails()) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  int fd = HostDescriptor(stream);
  if (fd >= 0 && ::fsync(fd) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return ::ferror(stream) == 0;
}

bool TruncateFile(FILE* stream, uint64_t size) {
  if (stream == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  standin::detail::CountFileCall();
  if (::fflush(stream) != 0) {
    SetLastErrorFromErrno(errno != 0 ? errno : EIO);
    return false;
  }
  int fd = HostDescriptor(stream);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

}  // namespace winapi
