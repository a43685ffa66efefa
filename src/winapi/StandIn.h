// Control of the simulated Windows machine behind the POSIX stand-in.
//
// The stand-in keeps a whole machine under one root folder:
//   <root>/drive_c/...        drive C: (other letters: drive_d, ...)
//   <root>/registry/...       the registry store, shared by every process
//   <root>/objects/...        named kernel objects (mutexes, events)
//   <root>/state/...          what tests inspect: pending delayed moves, files in use
// Windows paths handed to the layer are mapped there: "C:\Windows\x.ini" is
// <root>/drive_c/Windows/x.ini, each component matched without regard to case.
// A path that starts with "/" is taken as a host path unchanged (as Wine's Z:).
//
// The root is, in order: the last SetMachineRoot of this process, the
// environment variable CORLOG_MACHINE, or kDefaultMachineRoot. A new root is
// laid out as a 64-bit Windows 10 machine on first use.
//
// Only the POSIX build has this header's functions; nothing in the library
// calls them, only tests and tools do.
#ifndef CORLOG_WINAPI_STANDIN_H
#define CORLOG_WINAPI_STANDIN_H

#ifndef _WIN32

#include <map>
#include <string>
#include <vector>

namespace standin {

// The machine used when neither SetMachineRoot nor CORLOG_MACHINE names one.
inline constexpr char kDefaultMachineRoot[] = "/var/tmp/corlog-machine";

// Chooses the simulated machine for this process (and, through CORLOG_MACHINE,
// for the processes it starts afterwards). Creates and lays out the folder when
// it is new.
void SetMachineRoot(const std::string& root);
std::string MachineRoot();

// The host path for a Windows path of the simulated machine. Components that
// exist are matched without regard to case; the rest are kept as given.
std::string MapPath(const std::string& windowsPath);

// The Windows paths of the machine's well-known folders.
std::string SystemDirectory();   // C:\Windows\system32
std::string WindowsDirectory();  // C:\Windows
std::string TempDirectory();     // with its trailing backslash

// What GetModuleFileNameA answers for the main module (a Windows path).
void SetModuleFileName(const std::string& windowsPath);

// The string table of the main module, as FindResourceA/LoadStringA see it.
void SetStringResource(unsigned id, const std::string& text);
void ClearStringResources();

// Files and folders that another program holds open: deleting, removing or
// replacing them fails with ERROR_SHARING_VIOLATION. Kept under the root, so
// every process of the machine sees them.
void SetInUse(const std::string& windowsPath, bool inUse);

// A file that another program holds open without sharing reads but with
// sharing deletion: opening it for reading fails, while it can still be
// deleted or replaced.
void SetReadLocked(const std::string& windowsPath, bool locked);

// A file that another program reads through the C run-time (fopen "rb"),
// which shares reading and writing but not deletion: it can still be opened,
// for reading and for writing, but deleting it fails with
// ERROR_SHARING_VIOLATION and replacing it with MoveFileExA fails with
// ERROR_ACCESS_DENIED.
void SetHeldByReader(const std::string& windowsPath, bool held);

// Whether MoveFileExA supports MOVEFILE_DELAY_UNTIL_REBOOT (false simulates a
// system without it). Per process; true by default.
void SetDelayedMoveAvailable(bool available);
// The delayed operations recorded so far, oldest first, as "source|target"
// (target empty for a deletion).
std::vector<std::string> PendingDelayedMoves();

// Simulates a full disk for this process: every write to a file opened for
// writing through the layer fails from now on (the open itself succeeds).
void SetDiskFull(bool full);

// Simulates a disk that takes writes but fails to make them durable: every
// flush to the disk (the sync after fflush) fails from now on, with
// ERROR_WRITE_FAULT. Per process.
void SetFlushFails(bool fails);

// Stops this process dead, with _exit(kStoppedExitCode) and no cleanup, at
// the k-th file-system call from now, before that call takes effect. Counted
// are the calls that change files: opening a file for writing, a flush to the
// disk, setting a file's end, a rename or replace, a delete. 0 only counts.
const int kStoppedExitCode = 86;
void StopAtFileCall(unsigned k);
// The file-system calls counted since the last StopAtFileCall.
unsigned FileCallCount();

}  // namespace standin

#endif  // !_WIN32
#endif  // CORLOG_WINAPI_STANDIN_H
