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
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "winapi/StandIn.h"
#include "winapi/WinApi.h"
#include "winapi/posix/CrashPoints.h"
#include "winapi/posix/FaultInjection.h"
#include "winapi/posix/Machine.h"
#include "winapi/posix/Streams.h"

using standin::MapPath;
using standin::detail::SetLastErrorFromErrno;

namespace {

// Each thread has its own code, so a failure on one thread cannot overwrite what another is about
// to read. The calls below do not reset it when they succeed, so it means something only right
// after a failure.
thread_local DWORD t_lastError = 0;

const DWORD kErrorDirectory = 267;  // ERROR_DIRECTORY: the name is not a folder

bool Stat(const std::string& host, struct stat* st) { return ::stat(host.c_str(), st) == 0; }

// A name with no slash, or with its last slash at the very start as in "/a", counts as having a
// parent, since it lies in the current folder or the root.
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

// Counts a call for fault injection: true, with the last error set, when the
// call is to fail.
bool Injected(const std::function<std::string()>& describe) {
  const DWORD error = standin::detail::InjectedFault(describe);
  if (error == 0) return false;
  SetLastError(error);
  return true;
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Tests for a base of one to eight characters, an extension of up to three and none of the listed
// characters. Lower case passes, and a name with a leading dot fails because its base is empty.
bool ValidComponent83(const std::string& part) {
  size_t dot = part.find('.');
  std::string name = part.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : part.substr(dot + 1);
  if (name.empty() || name.size() > 8 || ext.size() > 3) return false;
  // The split is at the first dot, so "a.b.c" gives the extension "b.c", which passes the length
  // test and is refused only here.
  if (ext.find('.') != std::string::npos) return false;
  for (char c : part)
    if (c == ' ' || c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']') return false;
  return true;
}

// The 8.3 form of a long name with the number n: at most six characters of the
// name (fewer when the number needs more room), "~n", and three of the extension.
std::string Short83(const std::string& part, unsigned n) {
  // The last dot starts the extension here, and earlier dots are dropped from the base:
  // "archive.tar.gz" with n = 1 becomes "ARCHIV~1.GZ". A leading dot starts no extension, so
  // ".profile" becomes "PROFIL~1".
  size_t dot = part.find_last_of('.');
  std::string name = part.substr(0, dot == 0 ? std::string::npos : dot);
  std::string ext = (dot == std::string::npos || dot == 0) ? "" : part.substr(dot + 1);
  const std::string tail = "~" + std::to_string(n);
  std::string base;
  for (char c : name) {
    if (c == ' ' || c == '.' || c == '+' || c == ',' || c == ';' || c == '=' || c == '[' || c == ']')
      continue;
    base += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The number takes its room from the eight characters: "~1" leaves six for the base, "~12"
    // leaves five.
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
  // A name already in 8.3 form is returned in its own spelling. The scan below skips such names
  // too, so they take no number.
  if (part == "." || part == ".." || ValidComponent83(part)) return part;
  // The form with number 1 serves as the key of the group: "Long name one.txt" and "Long name
  // two.txt" both give "LONGNA~1.TXT", and their sorted order then makes them ~1 and ~2.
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
  // The number is the position in the sorted group, counted from 1, or 1 when the folder could not
  // be listed. It comes from the folder's present entries, so adding or removing an alike name can
  // change the number of another.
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
  if (Injected([&] { return std::string("GetFileAttributesA ") + path; })) return INVALID_FILE_ATTRIBUTES;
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
  if (Injected([&] { return std::string("SetFileAttributesA ") + path; })) return FALSE;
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
  std::string host = MapPath(path);
  standin::detail::CountedCall("DeleteFileA " + host);
  if (Injected([&] { return std::string("DeleteFileA ") + path; })) return FALSE;
  struct stat st;
  if (!Stat(host, &st)) return FailMissing(host);
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (standin::detail::IsInUse(host) || standin::detail::IsHeldByReader(host))
    return Fail(ERROR_SHARING_VIOLATION);
  if (IsReadOnly(st)) return Fail(ERROR_ACCESS_DENIED);
  standin::detail::BeforeChange(host);
  if (::unlink(host.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  standin::detail::Deleted(host);
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  if (path == nullptr || *path == '\0') return Fail(ERROR_PATH_NOT_FOUND);
  if (Injected([&] { return std::string("CreateDirectoryA ") + path; })) return FALSE;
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
  if (Injected([&] { return std::string("RemoveDirectoryA ") + path; })) return FALSE;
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
  standin::detail::CountedCall(std::string("MoveFileExA ") + MapPath(existing) + " -> " +
                            (target == nullptr || *target == '\0' ? std::string("(none)") : MapPath(target)) +
                            ((flags & MOVEFILE_WRITE_THROUGH) ? " write-through" : "") +
                            ((flags & MOVEFILE_DELAY_UNTIL_REBOOT) ? " at reboot" : ""));
  if (Injected([&] {
        return std::string("MoveFileExA ") + existing + " -> " +
               (target == nullptr || *target == '\0' ? std::string("(none)") : std::string(target)) +
               ((flags & MOVEFILE_WRITE_THROUGH) ? " write-through" : "") +
               ((flags & MOVEFILE_DELAY_UNTIL_REBOOT) ? " at reboot" : "");
      }))
    return FALSE;
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
    if (!standin::detail::DelayedMoveAvailable()) return Fail(ERROR_CALL_NOT_IMPLEMENTED);
    standin::detail::RecordDelayedMove(existing, target == nullptr ? "" : target);
    return TRUE;
  }
  if (target == nullptr || *target == '\0') return Fail(ERROR_INVALID_PARAMETER);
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
  standin::detail::BeforeChange(from);
  standin::detail::BeforeChange(to);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  // Write-through: the rename itself is on the disk before the call returns,
  // which is the folder's entry, so the folder is synced (not every file system).
  const bool writeThrough = (flags & MOVEFILE_WRITE_THROUGH) != 0;
  standin::detail::Renamed(from, to, writeThrough);
  if (writeThrough && !standin::detail::CrashPointsArmed()) {
    size_t slash = to.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : to.substr(0, slash == 0 ? 1 : slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  return TRUE;
}

DWORD WINAPI GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) {
  if (longPath == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (Injected([&] { return std::string("GetShortPathNameA ") + longPath; })) return 0;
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

// The error of a host open that failed: a missing folder is
// ERROR_PATH_NOT_FOUND, as CreateFile says, where the host says ENOENT.
DWORD OpenError(const std::string& host, int error) {
  if (error == ENOENT && !ParentExists(host)) return ERROR_PATH_NOT_FOUND;
  return SetLastErrorFromErrno(error);
}

// Null with the Windows error in *error when the open fails. A file that
// another program holds without sharing (or without sharing reads, for an
// open that reads) fails with ERROR_SHARING_VIOLATION, as CreateFile does;
// the C run-time then says EACCES.
FILE* OpenStream(const char* path, const char* mode, DWORD* error) {
  if (path == nullptr || *path == '\0' || mode == nullptr) {
    *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  std::string host = MapPath(path);
  std::string m = mode;
  bool writing = m.find_first_of("wa+") != std::string::npos;
  if (writing) standin::detail::CountedCall("open for writing (" + m + ") " + host);
  *error = standin::detail::InjectedFault([&] { return "OpenFile " + std::string(path) + " (" + m + ")"; });
  if (*error != 0) return nullptr;
  struct stat st;
  bool exists = Stat(host, &st);
  if (exists && S_ISDIR(st.st_mode)) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  if (exists && standin::detail::IsInUse(host)) {
    *error = ERROR_SHARING_VIOLATION;
    return nullptr;
  }
  if (exists && standin::detail::IsReadLocked(host) && m.find_first_of("r+") != std::string::npos) {
    *error = ERROR_SHARING_VIOLATION;
    return nullptr;
  }
  if (writing && exists && IsReadOnly(st)) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  standin::detail::StreamFile file;
  file.hostPath = host;
  file.windowsPath = path;
  file.diskFull = writing && standin::detail::DiskFull();
  if (!standin::detail::ReadFailsAfter(host, &file.readableBytes, &file.readError)) file.readableBytes = -1;
  if (!writing) {
    FILE* stream = standin::detail::OpenReadStream(file, mode);
    if (stream == nullptr) *error = OpenError(host, errno);
    return stream;
  }
  standin::detail::BeforeChange(host);
  FILE* stream = standin::detail::OpenTrackedStream(file, mode);
  if (stream == nullptr) {
    *error = OpenError(host, errno);
    return nullptr;
  }
  if (!exists) standin::detail::Created(host);
  return stream;
}

// fflush, failing with the last error that the stream's failing write set
// (as WriteFile sets it under the Windows C run-time), else with errno's.
bool Flush(FILE* stream) {
  const DWORD before = GetLastError();
  SetLastError(ERROR_SUCCESS);
  errno = 0;
  if (::fflush(stream) == 0) {
    SetLastError(before);
    return true;
  }
  if (GetLastError() == ERROR_SUCCESS) SetLastErrorFromErrno(errno != 0 ? errno : EIO);
  return false;
}

}  // namespace

// A failure also sets the thread's last error, as the Windows C run-time
// leaves that of its CreateFile, and errno as the run-time maps it.
FILE* OpenFile(const char* path, const char* mode) {
  DWORD error = ERROR_SUCCESS;
  FILE* stream = OpenStream(path, mode, &error);
  if (stream == nullptr) {
    SetLastError(error);
    errno = standin::detail::ErrnoForError(error);
  }
  return stream;
}

bool CommitFile(FILE* stream) {
  if (stream == nullptr) return false;
  if (!Flush(stream)) return false;
  int fd = -1;
  std::string host;
  std::string path;
  const bool tracked = standin::detail::TrackedStream(stream, &fd, &host, &path);
  if (tracked) {
    standin::detail::CountedCall("FlushFileBuffers " + host);
    if (Injected([&] { return "FlushFileBuffers " + path; })) return false;
  }
  if (standin::detail::FlushFails()) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  if (!tracked) fd = ::fileno(stream);
  if (fd >= 0 && !(tracked && standin::detail::CrashPointsArmed()) && ::fsync(fd) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  if (tracked) standin::detail::Flushed(host, fd);
  return ::ferror(stream) == 0;
}

bool TruncateFile(FILE* stream, uint64_t size) {
  if (stream == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!Flush(stream)) return false;
  int fd = -1;
  std::string host;
  std::string path;
  if (!standin::detail::TrackedStream(stream, &fd, &host, &path)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  standin::detail::CountedCall("SetEndOfFile " + host + " at " + std::to_string(size));
  if (Injected([&] { return "SetEndOfFile " + path + " at " + std::to_string(size); })) return false;
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

}  // namespace winapi
