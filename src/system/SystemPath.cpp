#include "system/SystemPath.h"

#include <algorithm>
#include <iterator>

#include "diag/DebugLog.h"
#include "system/OSInfo.h"
#include "system/Registry.h"
#include "winapi/WinApi.h"

namespace {

const char kCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char kUserShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kMachineShellFolders[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kDefaultUserShellFolders[] =
    ".Default\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The path calls answer the length without the NUL when the text fits, and
// 0 or the size they would need when it does not; both give an empty text.
CStdString Fitting(const char* buffer, unsigned long length) {
  if (length == 0 || length >= MAX_PATH) return CStdString();
  return CStdString(buffer, length);
}

CStdString WindowsDirectory() {
  char buffer[MAX_PATH] = {};
  return Fitting(buffer, GetWindowsDirectoryA(buffer, MAX_PATH));
}

// The folder of the main program's executable.
CStdString ProgramDirectory() {
  char buffer[MAX_PATH] = {};
  CStdString file = Fitting(buffer, GetModuleFileNameA(nullptr, buffer, MAX_PATH));
  PathObject path;
  path.SetFromFullPath(file);
  return path.GetDirectory();
}

// A folder of the print spooler for this machine, its environment and level 1:
// GetPrinterDriverDirectoryA or GetPrintProcessorDirectoryA.
CStdString SpoolerDirectory(decltype(&GetPrinterDriverDirectoryA) call) {
  char buffer[MAX_PATH] = {};
  DWORD needed = 0;
  if (!call(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buffer), MAX_PATH, &needed)) return CStdString();
  buffer[MAX_PATH - 1] = '\0';
  return buffer;
}

CStdString PrinterDriverDirectory() { return SpoolerDirectory(GetPrinterDriverDirectoryA); }

// A folder below a base folder; nothing when the base could not be had, so
// that a failed call never turns into a folder below the drive's root.
CStdString Below(const CStdString& base, const char* subfolder, const char* second = nullptr) {
  if (base.empty()) return base;
  PathObject path;
  path.SetDirectory(base);
  path.AppendDirectory(subfolder);
  if (second != nullptr) path.AppendDirectory(second);
  return path.GetDirectory();
}

// A Shell folder of the current user, or of all users with the flag: the
// default user's on the 9x family, the common one otherwise.
CStdString ShellFolder(Registry& registry, const OSInfo& os, bool allUsers, const char* userValue,
                       const char* commonValue) {
  if (!allUsers) return registry.ReadValueString("HKCU", kUserShellFolders, userValue);
  if (os.is9x()) return registry.ReadValueString("HKU", kDefaultUserShellFolders, userValue);
  return registry.ReadValueString("HKLM", kMachineShellFolders, commonValue);
}

// The codes that name a folder below the Windows directory, with the
// subfolder on other systems and on 64-bit ones.
struct WindowsSubfolder {
  int32_t code;
  const char* subfolder;
  const char* subfolder64;
};
const WindowsSubfolder kWindowsSubfolders[] = {
    {SystemPath::PATH_DRIVER_CACHE, "Driver Cache\\i386", "Driver Cache\\x64"},
    {SystemPath::PATH_DRIVER_CACHE_I386, "Driver Cache\\i386", "Driver Cache\\i386"},
    {SystemPath::PATH_DRIVER_CACHE_AMD64, "Driver Cache\\amd64", "Driver Cache\\amd64"},
    {SystemPath::PATH_DRIVER_CACHE_X64, "Driver Cache\\x64", "Driver Cache\\x64"},
    {SystemPath::PATH_FONTS, "Fonts", "Fonts"},
    {SystemPath::PATH_INF, "Inf", "Inf"},
};

// The codes that name the folder one registry value holds.
struct RegistryFolder {
  int32_t code;
  const char* root;
  const char* key;
  const char* value;
};
const RegistryFolder kRegistryFolders[] = {
    {SystemPath::PATH_COMMON_FILES, "HKLM", kCurrentVersionKey, "CommonFilesDir"},
    {SystemPath::PATH_PROGRAM_FILES, "HKLM", kCurrentVersionKey, "ProgramFilesDir"},
    {SystemPath::PATH_SEND_TO, "HKCU", kUserShellFolders, "SendTo"},
    {SystemPath::PATH_COMMON_APPDATA, "HKLM", kMachineShellFolders, "Common AppData"},
};

// The codes that name a folder found from the printer driver directory.
const int32_t kPrinterDriverCodes[] = {
    SystemPath::PATH_PRINTER_DRIVERS,      SystemPath::PATH_PRINTER_DRIVERS_VERSION,
    SystemPath::PATH_SPOOL,                SystemPath::PATH_PRINTER_DRIVERS_ROOT,
    SystemPath::PATH_PRINTER_DRIVERS_WIN40, SystemPath::PATH_PRINTER_DRIVERS_3,
    SystemPath::PATH_PRINTER_DRIVERS_2,
};

// The folder of one of those codes; false for any other code.
bool PrinterDriverFolder(int32_t code, const OSInfo& os, PathObject* folder) {
  if (std::find(std::begin(kPrinterDriverCodes), std::end(kPrinterDriverCodes), code) ==
      std::end(kPrinterDriverCodes))
    return false;
  const CStdString drivers = PrinterDriverDirectory();
  PathObject& path = *folder;
  path.SetDirectory(drivers);
  switch (code) {
    case SystemPath::PATH_PRINTER_DRIVERS_VERSION:
      if (os.osType() == OSInfo::OS_NT4)
        path.SetDirectory(Below(path.GetDirectory(), "2"));
      else if (os.is2KOrLater())
        path.SetDirectory(Below(path.GetDirectory(), "3"));
      break;
    case SystemPath::PATH_SPOOL:
      if (os.isNT()) path.SetDirectory(path.ParentDirectory().ParentDirectory().GetDirectory());
      break;
    case SystemPath::PATH_PRINTER_DRIVERS_ROOT:
      if (os.isNT()) path.SetDirectory(path.ParentDirectory().GetDirectory());
      break;
    case SystemPath::PATH_PRINTER_DRIVERS_WIN40:
      path.SetDirectory(Below(path.ParentDirectory().GetDirectory(), "Win40", "0"));
      break;
    case SystemPath::PATH_PRINTER_DRIVERS_3:
      path.SetDirectory(Below(drivers, "3"));
      break;
    case SystemPath::PATH_PRINTER_DRIVERS_2:
      path.SetDirectory(Below(drivers, "2"));
      break;
    default:  // the printer driver directory itself
      break;
  }
  return true;
}

}  // namespace

SystemPath::SystemPath(int32_t code, bool allUsers) {
  // Every construction asks for the system first, whatever the code.
  const OSInfo os = OSInfo::Detected();
  Registry registry;
  if (code < PATH_MEDIA_ROOT || code > PATH_MEDIA_ROOT_2) {
    DebugLog::Message() << "SystemPath::ctor: invalid path code " << code << std::endl;
    return;
  }
  for (const WindowsSubfolder& row : kWindowsSubfolders) {
    if (row.code != code) continue;
    SetDirectory(Below(WindowsDirectory(), os.is64Bit() ? row.subfolder64 : row.subfolder));
    return;
  }
  for (const RegistryFolder& row : kRegistryFolders) {
    if (row.code != code) continue;
    SetDirectory(registry.ReadValueString(row.root, row.key, row.value));
    return;
  }
  PathObject printerFolder;
  if (PrinterDriverFolder(code, os, &printerFolder)) {
    PathObject::operator=(printerFolder);
    return;
  }

  char buffer[MAX_PATH] = {};
  switch (code) {
    case PATH_MEDIA_ROOT:
    case PATH_MEDIA_ROOT_2: {
      PathObject program;
      program.SetDirectory(ProgramDirectory());
      SetDirectory(program.ParentDirectory().ParentDirectory().GetDirectory());
      break;
    }
    case PATH_CURRENT:
      SetDirectory(Fitting(buffer, GetCurrentDirectoryA(MAX_PATH, buffer)));
      break;
    case PATH_DESKTOP:
      SetDirectory(ShellFolder(registry, os, allUsers, "Desktop", "Common Desktop"));
      break;
    case PATH_DRIVER_CAB:
      FindDriverCabinet(os.is64Bit(), allUsers);
      break;
    case PATH_PROGRAM:
      SetDirectory(ProgramDirectory());
      break;
    case PATH_PRINT_PROCESSORS:
      SetDirectory(SpoolerDirectory(GetPrintProcessorDirectoryA));
      break;
    case PATH_PROGRAMS_MENU:
      SetDirectory(ShellFolder(registry, os, allUsers, "Programs", "Common Programs"));
      break;
    case PATH_SYSTEM:
      SetDirectory(Fitting(buffer, GetSystemDirectoryA(buffer, MAX_PATH)));
      break;
    case PATH_WINDOWS_DRIVE: {
      CStdString windows = WindowsDirectory();
      char drive[_MAX_DRIVE] = {};
      if (!windows.empty()) _splitpath(windows.c_str(), drive, nullptr, nullptr, nullptr);
      SetDirectory(drive);
      break;
    }
    case PATH_TEMP:
      SetDirectory(Fitting(buffer, GetTempPathA(MAX_PATH, buffer)));
      break;
    case PATH_WINDOWS:
      SetDirectory(WindowsDirectory());
      break;
    default:
      break;
  }
}

void SystemPath::FindDriverCabinet(bool is64Bit, bool allUsers) {
  // The cabinet of the first driver cache folder that has it; the i386 one is
  // named without testing it.
  if (!is64Bit) {
    SetDirectory(SystemPath(PATH_DRIVER_CACHE, allUsers).GetDirectory());
    SetFileName("driver.CAB");
    return;
  }
  SetDirectory(SystemPath(PATH_DRIVER_CACHE_X64, allUsers).GetDirectory());
  SetFileName("driver.CAB");
  if (Exists()) return;
  SetDirectory(SystemPath(PATH_DRIVER_CACHE_AMD64, allUsers).GetDirectory());
  if (Exists()) return;
  SetDirectory(SystemPath(PATH_DRIVER_CACHE_I386, allUsers).GetDirectory());
  SetFileName("driver32.CAB");
}
