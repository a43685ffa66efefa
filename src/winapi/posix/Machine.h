// Internals shared by the files of the POSIX stand-in.
#ifndef CORLOG_WINAPI_POSIX_MACHINE_H
#define CORLOG_WINAPI_POSIX_MACHINE_H

#include <string>

#include "winapi/WinApi.h"

namespace standin {
namespace detail {

// Lowers A-Z only, as the Windows file system and registry compare names.
std::string FoldAscii(const std::string& text);
bool EqualNoCase(const std::string& a, const std::string& b);

// Sets the thread's last error from an errno value and returns the Windows code.
DWORD SetLastErrorFromErrno(int error);

// Copies text into a caller's buffer the way the Windows path calls do: when it
// fits (with its NUL) the length without the NUL, else the size needed with it.
DWORD CopyOut(const std::string& text, char* buffer, DWORD size);

// True when a test marked exactly this host path as in use.
bool IsInUse(const std::string& hostPath);
// True when a test marked exactly this host path as unreadable.
bool IsReadLocked(const std::string& hostPath);

// True when a test marked exactly this host path as held by a C run-time reader.
bool IsHeldByReader(const std::string& hostPath);

// The part of a file that reads deliver before they fail, and the error they
// fail with, when a test broke the file's reads (SetReadFailsAfter).
bool ReadFailsAfter(const std::string& hostPath, long long* bytes, DWORD* error);

// True while the process simulates a full disk.
bool DiskFull();
// True while every flush to the disk fails.
bool FlushFails();

// Whether MoveFileExA may record delayed operations.
bool DelayedMoveAvailable();
// Appends one delayed operation to the machine's record.
void RecordDelayedMove(const std::string& source, const std::string& target);

// The main module's string table.
bool FindString(unsigned id, std::string* text);
bool HasStringBlock(unsigned block, unsigned* bytes);

// Creates every missing folder of a host path.
bool MakeDirectories(const std::string& hostPath);

// What GetModuleFileNameA answers for the main module.
std::string ModuleFileName();
// The simulated process's current directory (a Windows path).
std::string& SimulatedCurrentDirectory();

}  // namespace detail
}  // namespace standin

#endif  // CORLOG_WINAPI_POSIX_MACHINE_H
