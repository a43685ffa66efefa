// What the command line of corlog asks for, once parsed.
#ifndef CORLOG_TOOLS_CORLOG_TOOLOPTIONS_H
#define CORLOG_TOOLS_CORLOG_TOOLOPTIONS_H

#include <cstdint>
#include <string>

struct ToolOptions {
  enum class Command {
    None,
    AddFile,       // AddFile (component, item)
    AddDirectory,  // AddDirectory
    AddRegistry,   // AddRegistry
    AddKey,        // AddWholeRegistryKey
    Add,           // AddAnyItem (component, item, type, brand)
    AddDriver,     // AddDriverNameEx (name, brand, list)
    Installed,     // IsInstalled
    Drivers,       // GetAllDriverNamesEx
    Show,          // the read-only view of the log
  };

  Command command = Command::None;
  std::string component;  // also the driver name of add-driver
  std::string item;
  int32_t type = 0;
  std::string brand;
  bool brandGiven = false;
  bool newList = false;
  bool json = false;

  std::string debugLog;  // empty: diagnostic lines are dropped
  std::string machine;   // the stand-in's machine root; empty: the default
};

#endif  // CORLOG_TOOLS_CORLOG_TOOLOPTIONS_H
