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

#include "winapi/WinApi.h"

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

// Files and folders that another program holds open without sharing:
// opening, deleting, removing or replacing them fails with
// ERROR_SHARING_VIOLATION. Kept under the root, so every process of the
// machine sees them.
void SetInUse(const std::string& windowsPath, bool inUse);

// A file that another program holds open without sharing reads but with
// sharing deletion: opening it for reading fails with
// ERROR_SHARING_VIOLATION, while it can still be deleted or replaced.
void SetReadLocked(const std::string& windowsPath, bool locked);

// A file that another program reads through the C run-time (fopen "rb"),
// which shares reading and writing but not deletion: it can still be opened,
// for reading and for writing, but deleting it fails with
// ERROR_SHARING_VIOLATION and replacing it with MoveFileExA fails with
// ERROR_ACCESS_DENIED.
void SetHeldByReader(const std::string& windowsPath, bool held);

// Whether MoveFileExA supports MOVEFILE_DELAY_UNTIL_REBOOT (false simulates a
// system without it). Per process; true by default. A process that a test
// starts has none when its environment holds CORLOG_STANDIN_NO_DELAYED_MOVE=1.
void SetDelayedMoveAvailable(bool available);
// The delayed operations recorded so far, oldest first, as "source|target"
// (target empty for a deletion).
std::vector<std::string> PendingDelayedMoves();

// A file whose reads break partway, as on a bad sector: reads deliver its
// first `bytes` bytes (counted from the start of the file, wherever the reads
// start), and a read that would go past them fails with `error`: the stream
// holds an error (ferror) and the thread's last error is `error`. A negative
// `bytes` clears it. It holds for the opens made after the call; kept under
// the root, so every process of the machine sees it.
void SetReadFailsAfter(const std::string& windowsPath, long long bytes, DWORD error);

// Simulates a full disk for this process: every write to a file opened for
// writing through the layer fails from now on (the open itself succeeds).
void SetDiskFull(bool full);

// Simulates a disk that takes writes but fails to make them durable: every
// flush to the disk (the sync after fflush) fails from now on, with
// ERROR_WRITE_FAULT. Per process.
void SetFlushFails(bool fails);

// Crash points. The stand-in counts the calls of this process that change a
// file: an open for writing (creating, emptying or appending), each write that
// reaches the file (streams keep a 4 KB buffer, as the Windows C run-time
// does, and write its content in one call when it fills or is flushed; a text
// longer than the buffer goes on with its whole buffers in one call straight
// through, its rest buffered), a flush (winapi::CommitFile,
// which is FlushFileBuffers on Windows), MoveFileExA and DeleteFileA; and
// those that change the registry: RegCreateKeyExA, RegSetValueExA,
// RegDeleteValueA, RegDeleteKeyA. Reads change nothing and are not counted.
//
// Armed, it can stop the process dead right before the k-th such call, as if
// it were killed there: nothing more is written, buffered data included, no
// destructor or exit handler runs, and the exit status is kStoppedExitCode. A
// write it stops at is half done.
// While armed, Sleep returns at once.
//
// With power loss the stop also throws away some of what had not surely
// reached the disk. A write reaches it surely only at a flush of its file. The
// changes of names (a file created, a rename or replace, a deletion) are
// journaled in their order, and the journal surely reaches the disk only up
// to the last call that forces it: a MoveFileExA with MOVEFILE_WRITE_THROUGH,
// or a flush of any file (its metadata goes with it, and the journal is
// written in order). Of the rest, the cache may have written some to the disk
// and not the other, so a power loss is one of:
// - kPowerLoss: both lost. A file's content reverts to what it held at its
//   last flush, or, if this process did not flush it, to what it held when
//   this process first changed it (a file created and never flushed is
//   empty); the name changes after the forced part of the journal are undone.
// - kPowerLossKeepingWrites: the unforced name changes lost, every write kept.
// - kPowerLossKeepingNames: every name change kept, the unflushed writes lost.
// (A kill is the fourth case, both kept.)
// Folders, attributes and the registry are not part of this: they are taken
// as written at once.
//
// A process that a test starts can be armed by its environment:
// CORLOG_STANDIN_STOP_AT=k, and CORLOG_STANDIN_POWER_LOSS=1 (kPowerLoss),
// =keep-writes or =keep-names, read when the stand-in first counts a call.
const int kStoppedExitCode = 86;

enum class Stop { kKill, kPowerLoss, kPowerLossKeepingWrites, kPowerLossKeepingNames };

// Arms the crash points and starts counting from zero. stopAt 0 never stops
// (counting only, or kept for StopNow).
void ArmCrashPoints(unsigned stopAt, Stop how);
// Counts on without stopping, keeping no record.
void DisarmCrashPoints();
// The same as ArmCrashPoints(k, Stop::kKill).
void StopAtFileCall(unsigned k);
// The calls counted since the process started or was last armed.
unsigned FileCallCount();
// Those calls, one description each ("DeleteFileA <host path>"), kept only
// while armed.
std::vector<std::string> CountedCalls();
// Stops the process at once, the way it was armed to stop.
[[noreturn]] void StopNow();

// Fault injection. Apart from the crash points (whose numbering it leaves
// alone), the stand-in counts every call of this process that reaches a file
// or the registry, and a test can make the k-th of them fail with a Windows
// error code of its choice while the process goes on. Counted, each with its
// description ("<call> <what>", paths as the caller gave them):
//   OpenFile C:\dir\name (rb)          winapi::OpenFile, any mode
//   ReadFile C:\dir\name               each read that reaches the file (the
//                                       streams keep a 4 KB buffer; a read
//                                       at the end of the file counts too)
//   WriteFile C:\dir\name 4096 bytes    each write that reaches the file, one
//                                       call however long (as the crash
//                                       points count them, above)
//   FlushFileBuffers C:\dir\name        winapi::CommitFile, after the writes
//                                       of its fflush
//   SetEndOfFile C:\dir\name at 12      winapi::TruncateFile
//   GetFileAttributesA P, SetFileAttributesA P, GetShortPathNameA P,
//   FindFirstFileA PATTERN, FindNextFileA PATTERN, CreateDirectoryA P,
//   RemoveDirectoryA P, DeleteFileA P,
//   MoveFileExA FROM -> TO[ write-through][ at reboot] (TO "(none)" when absent)
//   RegOpenKeyExA KEY, RegOpenKeyA KEY, RegCreateKeyExA KEY  (the key opened)
//   RegQueryValueExA KEY "NAME", RegSetValueExA KEY "NAME",
//   RegDeleteValueA KEY "NAME"  (NAME empty for the default value)
//   RegEnumValueA KEY #INDEX, RegEnumKeyExA KEY #INDEX, RegQueryInfoKeyA KEY
//   RegDeleteKeyA KEY  (the key deleted)
// A key is named from its root as its handles were opened, e.g.
// "HKLM\SOFTWARE\Corvane\UnstLog" (roots HKLM, HKCU, HKCR, HKU, HKCC).
//
// A call made to fail does what Windows does when it fails: it changes
// nothing, returns its failure value (null, FALSE, INVALID_HANDLE_VALUE,
// INVALID_FILE_ATTRIBUTES; a registry call returns the code) and sets the
// thread's last error to the code (a registry call leaves the last error).
// A read or write that fails leaves the stream with an error (ferror) and
// sets errno as the C run-time maps the code; CommitFile and TruncateFile
// then fail with the code as their last error. A write that fails writes
// nothing of its own; the writes before it stay, as on a disk that fills
// midway.
//
// So a test can run an operation once to count its calls and then sweep
// k = 1..FaultCallCount(), each run making the k-th call fail.
//
// A process that a test starts can be armed by its environment, read when the
// stand-in first counts a call: CORLOG_STANDIN_FAIL_AT=k (that call fails) or
// CORLOG_STANDIN_FAIL_FROM=k (that call and every later one), with
// CORLOG_STANDIN_FAIL_ERROR=code (decimal; ERROR_GEN_FAILURE when not given).
// CORLOG_STANDIN_FAULT_LOG=<host path> appends each counted call's
// description to that file, one a line, a failed one followed by
// " -> error <code>", so that the calls of a process can be counted from
// outside (with neither FAIL variable set, nothing fails).

// Arms fault injection and starts counting from zero: the k-th counted call
// from now fails with error. k 0 or error 0: nothing fails, the calls are
// counted and described (the first run of a sweep).
void FailFileCall(unsigned k, DWORD error);
// The same, and every counted call after the k-th fails too (a disk that
// stays full, a device that has gone).
void FailFileCallsFrom(unsigned k, DWORD error);
// Nothing fails any more; counts on from zero, keeping no descriptions.
void DisarmFaults();
// The calls counted since the process started or was last armed or disarmed.
unsigned FaultCallCount();
// Their descriptions, in order, kept only while armed: the k-th call is
// FaultCalls()[k - 1].
std::vector<std::string> FaultCalls();

}  // namespace standin

#endif  // !_WIN32
#endif  // CORLOG_WINAPI_STANDIN_H
