// A PathObject resolved from a path code naming a well-known folder.
#ifndef CORLOG_SYSTEM_SYSTEMPATH_H
#define CORLOG_SYSTEM_SYSTEMPATH_H

#include <cstdint>

#include "system/PathObject.h"

class SystemPath : public PathObject {
 public:
  enum PathCode : int32_t {
    PATH_MEDIA_ROOT = 0,
    PATH_COMMON_FILES = 1,
    PATH_CURRENT = 2,
    PATH_DESKTOP = 3,
    PATH_DRIVER_CAB = 4,
    PATH_DRIVER_CACHE = 5,
    PATH_DRIVER_CACHE_I386 = 6,
    PATH_DRIVER_CACHE_AMD64 = 7,
    PATH_DRIVER_CACHE_X64 = 8,
    PATH_FONTS = 9,
    PATH_PROGRAM = 10,
    PATH_PRINTER_DRIVERS = 11,
    PATH_PRINTER_DRIVERS_VERSION = 12,
    PATH_PRINT_PROCESSORS = 13,
    PATH_PROGRAM_FILES = 14,
    PATH_SEND_TO = 15,
    PATH_SPOOL = 16,
    PATH_PRINTER_DRIVERS_ROOT = 17,
    PATH_PROGRAMS_MENU = 18,
    PATH_SYSTEM = 19,
    PATH_INF = 20,
    PATH_WINDOWS_DRIVE = 21,
    PATH_TEMP = 22,
    PATH_WINDOWS = 23,
    PATH_PRINTER_DRIVERS_WIN40 = 24,
    PATH_PRINTER_DRIVERS_3 = 25,
    PATH_PRINTER_DRIVERS_2 = 26,
    PATH_COMMON_APPDATA = 27,
    PATH_MEDIA_ROOT_2 = 28,
  };

  // Resolves the directory from the code (file name empty, except for code 4);
  // an invalid code gives a diagnostic line and an empty directory.
  SystemPath(int32_t code, bool allUsers);

 private:
  // Code 4: the driver cabinet's folder and file name.
  void FindDriverCabinet(bool is64Bit, bool allUsers);
};

#endif  // CORLOG_SYSTEM_SYSTEMPATH_H
