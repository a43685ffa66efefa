// The recording log after the eight recordings of the documented worked
// example, byte for byte; shared by the in-memory and the export tests.
#ifndef CORLOG_TESTS_SUPPORT_WORKEDEXAMPLE_H
#define CORLOG_TESTS_SUPPORT_WORKEDEXAMPLE_H

#include <string>

#include "support/TestMachine.h"

namespace testing_support {

inline std::string WorkedExampleLog() {
  return CrLf({
      "[Install]",
      "Printer=",
      "",
      "[Printer_Files]",
      "C:\\Windows\\system32\\prnui.dll=1",
      "",
      "[Printer_Files,Corvane_ZuzeDU]",
      "C:\\Program Files\\Printer=2",
      "",
      "[Printer_Reg]",
      "HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer\\Path=1",
      "HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer=2",
      "",
      "[Printer,Corvane_ZuzeDU]",
      "Status Monitor=",
      "",
      "[Status Monitor_Start,Corvane_ZuzeDU]",
      "Status Monitor.lnk=1",
      "",
      "[DriverList_Special,Corvane_ZuzeDU]",
      "Sample Laser 100=1",
      "",
  });
}

}  // namespace testing_support

#endif  // CORLOG_TESTS_SUPPORT_WORKEDEXAMPLE_H
