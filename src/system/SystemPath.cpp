#include "system/SystemPath.h"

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

CStdString PrinterDriverDirectory() {
  char buffer[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buffer), MAX_PATH, &needed))
    return CStdString();
  buffer[MAX_PATH - 1] = '\0';
  return buffer;
}

CStdString PrintProcessorDirectory() {
  char buffer[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrintProcessorDirectoryA(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(buffer), MAX_PATH,
                                   &needed))
    return CStdString();
  buffer[MAX_PATH - 1] = '\0';
  return buffer;
}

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

}  // namespace

SystemPath::SystemPath(int32_t code, bool allUsers) {
  // Every construction asks for the system first, whatever the code.
  const OSInfo os = OSInfo::Detected();
  Registry registry;
  if (code < PATH_MEDIA_ROOT || code > PATH_MEDIA_ROOT_2) {
    DebugLog::Message() << "SystemPath::ctor: invalid path code " << code << std::endl;
    return;
  }

  switch (code) {
    case PATH_MEDIA_ROOT:
    case PATH_MEDIA_ROOT_2: {
      PathObject program;
      program.SetDirectory(ProgramDirectory());
      SetDirectory(program.ParentDirectory().ParentDirectory().GetDirectory());
      break;
    }
    case PATH_COMMON_FILES:
      SetDirectory(registry.ReadValueString("HKLM", kCurrentVersionKey, "CommonFilesDir"));
      break;
    case PATH_CURRENT: {
      char buffer[MAX_PATH] = {};
      SetDirectory(Fitting(buffer, GetCurrentDirectoryA(MAX_PATH, buffer)));
      break;
    }
    case PATH_DESKTOP:
      SetDirectory(ShellFolder(registry, os, allUsers, "Desktop", "Common Desktop"));
      break;
    case PATH_DRIVER_CAB:
      // The cabinet of the first driver cache folder that has it; the i386
      // one is named without testing it.
      if (os.is64Bit()) {
        SetDirectory(SystemPath(PATH_DRIVER_CACHE_X64, allUsers).GetDirectory());
        SetFileName("driver.CAB");
        if (!Exists()) {
          SetDirectory(SystemPath(PATH_DRIVER_CACHE_AMD64, allUsers).GetDirectory());
          if (!Exists()) {
            SetDirectory(SystemPath(PATH_DRIVER_CACHE_I386, allUsers).GetDirectory());
            SetFileName("driver32.CAB");
          }
        }
      } else {
        SetDirectory(SystemPath(PATH_DRIVER_CACHE, allUsers).GetDirectory());
        SetFileName("driver.CAB");
      }
      break;
    case PATH_DRIVER_CACHE:
      SetDirectory(Below(WindowsDirectory(), os.is64Bit() ? "Driver Cache\\x64" : "Driver Cache\\i386"));
      break;
    case PATH_DRIVER_CACHE_I386:
      SetDirectory(Below(WindowsDirectory(), "Driver Cache\\i386"));
      break;
    case PATH_DRIVER_CACHE_AMD64:
      SetDirectory(Below(WindowsDirectory(), "Driver Cache\\amd64"));
      break;
    case PATH_DRIVER_CACHE_X64:
      SetDirectory(Below(WindowsDirectory(), "Driver Cache\\x64"));
      break;
    case PATH_FONTS:
      SetDirectory(Below(WindowsDirectory(), "Fonts"));
      break;
    case PATH_PROGRAM:
      SetDirectory(ProgramDirectory());
      break;
    case PATH_PRINTER_DRIVERS:
      SetDirectory(PrinterDriverDirectory());
      break;
    case PATH_PRINTER_DRIVERS_VERSION:
      SetDirectory(PrinterDriverDirectory());
      if (os.osType() == OSInfo::OS_NT4)
        SetDirectory(Below(GetDirectory(), "2"));
      else if (os.is2KOrLater())
        SetDirectory(Below(GetDirectory(), "3"));
      break;
    case PATH_PRINT_PROCESSORS:
      SetDirectory(PrintProcessorDirectory());
      break;
    case PATH_PROGRAM_FILES:
      SetDirectory(registry.ReadValueString("HKLM", kCurrentVersionKey, "ProgramFilesDir"));
      break;
    case PATH_SEND_TO:
      SetDirectory(registry.ReadValueString("HKCU", kUserShellFolders, "SendTo"));
      break;
    case PATH_SPOOL:
      SetDirectory(PrinterDriverDirectory());
      if (os.isNT()) SetDirectory(ParentDirectory().ParentDirectory().GetDirectory());
      break;
    case PATH_PRINTER_DRIVERS_ROOT:
      SetDirectory(PrinterDriverDirectory());
      if (os.isNT()) SetDirectory(ParentDirectory().GetDirectory());
      break;
    case PATH_PROGRAMS_MENU:
      SetDirectory(ShellFolder(registry, os, allUsers, "Programs", "Common Programs"));
      break;
    case PATH_SYSTEM: {
      char buffer[MAX_PATH] = {};
      SetDirectory(Fitting(buffer, GetSystemDirectoryA(buffer, MAX_PATH)));
      break;
    }
    case PATH_INF:
      SetDirectory(Below(WindowsDirectory(), "Inf"));
      break;
    case PATH_WINDOWS_DRIVE: {
      CStdString windows = WindowsDirectory();
      char drive[_MAX_DRIVE] = {};
      if (!windows.empty()) _splitpath(windows.c_str(), drive, nullptr, nullptr, nullptr);
      SetDirectory(drive);
      break;
    }
    case PATH_TEMP: {
      char buffer[MAX_PATH] = {};
      SetDirectory(Fitting(buffer, GetTempPathA(MAX_PATH, buffer)));
      break;
    }
    case PATH_WINDOWS:
      SetDirectory(WindowsDirectory());
      break;
    case PATH_PRINTER_DRIVERS_WIN40:
      SetDirectory(PrinterDriverDirectory());
      SetDirectory(Below(ParentDirectory().GetDirectory(), "Win40", "0"));
      break;
    case PATH_PRINTER_DRIVERS_3:
      SetDirectory(Below(PrinterDriverDirectory(), "3"));
      break;
    case PATH_PRINTER_DRIVERS_2:
      SetDirectory(Below(PrinterDriverDirectory(), "2"));
      break;
    case PATH_COMMON_APPDATA:
      SetDirectory(registry.ReadValueString("HKLM", kMachineShellFolders, "Common AppData"));
      break;
    default:
      break;
  }
}
