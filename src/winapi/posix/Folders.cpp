// Well-known folders, the main module, its string table, the spooler folders
// and the small process calls of the simulated machine.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "winapi/StandIn.h"
#include "winapi/WinApi.h"
#include "winapi/posix/CrashPoints.h"
#include "winapi/posix/Machine.h"

using standin::detail::CopyOut;

namespace {

// The one module the stand-in knows: the main executable.
HMODULE MainModule() { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000)); }

// Both spooler folder calls end here, with the checks in a fixed order: printer name, level, then
// buffer. A null or empty name passes, and level 1 is the only one answered. The first two
// failures leave *needed as it was.
BOOL SpoolerFolder(LPSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                   const std::string& folder) {
  if (name != nullptr && *name != '\0') {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  if (level != 1) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  // The count includes the NUL. For the driver folder, C:\Windows\system32 has 19 characters and
  // \spool\drivers\x64 has 18, so 38 bytes are required.
  DWORD required = static_cast<DWORD>(folder.size() + 1);
  // Written before the buffer is looked at, so a first call with a null buffer fails with
  // ERROR_INSUFFICIENT_BUFFER yet still tells the caller how much to allocate.
  if (needed != nullptr) *needed = required;
  if (buffer == nullptr || size < required) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, folder.c_str(), required);
  return TRUE;
}

}  // namespace

extern "C" {

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size) {
  return CopyOut(standin::SystemDirectory(), buffer, size);
}

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT size) {
  return CopyOut(standin::WindowsDirectory(), buffer, size);
}

// The argument order is the reverse of GetSystemDirectoryA. The folder ends in a backslash, so a
// file name can be appended to the result directly.
DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) {
  return CopyOut(standin::TempDirectory(), buffer, size);
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  return CopyOut(standin::detail::SimulatedCurrentDirectory(), buffer, size);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR path) {
  if (path == nullptr || *path == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD attributes = GetFileAttributesA(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit among them, so it must be tested
  // by itself; otherwise a missing path would pass as a folder.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::string dir = path;
  // MapPath looks for a trailing backslash when it joins a relative name to this folder, so the
  // stored form uses backslashes only.
  std::replace(dir.begin(), dir.end(), '/', '\\');
  standin::detail::SimulatedCurrentDirectory() = dir;
  return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (module != nullptr && module != MainModule()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::string name = standin::detail::ModuleFileName();
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Equal lengths count as too long because the NUL needs a place. The default C:\Setup\setup.exe
  // has 18 characters: size 19 holds it and returns 18, while size 18 keeps 17 characters and
  // returns 18. A result equal to size therefore means truncation.
  if (name.size() >= size) {
    // Truncated, as Windows does, with the NUL in the last place.
    std::memcpy(buffer, name.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return static_cast<DWORD>(name.size());
}

// Asking by name fails even for the main executable's own file name; only null yields the module.
HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
  if (name == nullptr) return MainModule();
  SetLastError(ERROR_FILE_NOT_FOUND);  // ERROR_MOD_NOT_FOUND is not needed here
  return nullptr;
}

BOOL WINAPI DisableThreadLibraryCalls(HMODULE) { return TRUE; }

// While crash points are armed, pauses are skipped: the tests that arm them
// look at each step, not at the time between, and a retry that waits for a
// held file would only slow them.
void WINAPI Sleep(DWORD milliseconds) {
  if (standin::detail::CrashPointsArmed()) return;
  ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
}

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(::getpid()); }

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  if (module != MainModule() || type != RT_STRING || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  // The integer in name is a block number, not a string id. String 100 lies in block 100 / 16 + 1
  // = 7.
  unsigned block = static_cast<unsigned>(reinterpret_cast<uintptr_t>(name));
  unsigned bytes = 0;
  if (!standin::detail::HasStringBlock(block, &bytes)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The block number itself serves as the handle, which SizeofResource turns back. It cannot come
  // out null, because HasStringBlock refuses block 0.
  return reinterpret_cast<HRSRC>(static_cast<uintptr_t>(block));
}

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
  unsigned bytes = 0;
  unsigned block = static_cast<unsigned>(reinterpret_cast<uintptr_t>(resource));
  // The block is looked up again, so a handle obtained before the strings were cleared gives 0 and
  // an error.
  if (module != MainModule() || !standin::detail::HasStringBlock(block, &bytes)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  return bytes;
}

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
  std::string text;
  // bufferMax is tested before it is used below, where bufferMax - 1 must not be negative. An
  // empty text counts as a missing one.
  if (instance != MainModule() || buffer == nullptr || bufferMax <= 0 ||
      !standin::detail::FindString(id, &text) || text.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (buffer != nullptr && bufferMax > 0) buffer[0] = '\0';
    return 0;
  }
  // One place is kept for the NUL, and a longer text is cut without an error: "Welcome" with
  // bufferMax 5 gives "Welc" and returns 4.
  size_t n = std::min(text.size(), static_cast<size_t>(bufferMax - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// The strings are kept as 1252 text; a program's string table holds UTF-16,
// which is what the wide call gives.
int WINAPI LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
  std::string text;
  if (instance != MainModule() || buffer == nullptr || bufferMax <= 0 ||
      !standin::detail::FindString(id, &text) || text.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    if (buffer != nullptr && bufferMax > 0) buffer[0] = 0;
    return 0;
  }
  size_t n = std::min(text.size(), static_cast<size_t>(bufferMax - 1));
  // 1252 is one unit per byte, so the first n bytes give the first n units.
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(n), buffer, static_cast<int>(n));
  buffer[n] = 0;
  return static_cast<int>(n);
}

BOOL WINAPI GetPrinterDriverDirectoryA(LPSTR name, LPSTR, DWORD level, LPBYTE buffer, DWORD size,
                                       LPDWORD needed) {
  return SpoolerFolder(name, level, buffer, size, needed,
                       standin::SystemDirectory() + "\\spool\\drivers\\x64");
}

BOOL WINAPI GetPrintProcessorDirectoryA(LPSTR name, LPSTR, DWORD level, LPBYTE buffer, DWORD size,
                                        LPDWORD needed) {
  return SpoolerFolder(name, level, buffer, size, needed,
                       standin::SystemDirectory() + "\\spool\\prtprocs\\x64");
}

}  // extern "C"
