// What the command line of corlog asks for, once parsed.
#ifndef CORLOG_TOOLS_CORLOG_TOOLOPTIONS_H
#define CORLOG_TOOLS_CORLOG_TOOLOPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

struct ToolOptions {
  enum class Command {
    None,
    AddFile,       // AddFile (component, item)
    AddDirectory,  // AddDirectory
    AddRegistry,   // AddRegistry
    AddKey,        // AddWholeRegistryKey
    Add,           // AddAnyItem (component, item, type, brand)
    AddDriver,     // AddDriverNameEx (name, brand, list)
    Record,        // the lines of a list, of mixed kinds, in one recording cycle
    Installed,     // IsInstalled
    Drivers,       // GetAllDriverNamesEx
    Show,          // the read-only view of the log
    Remove,        // forgets a component (and drivers) under the lock
    Owner,         // which components recorded these items
    List,          // every component of the log
    Verify,        // whether the recorded items still exist
    Uninstall,     // removes a component's items from the machine, then its record
  };

  Command command = Command::None;
  std::string component;  // also the driver name of add-driver
  std::string item;
  std::string from;  // --from: the list to record, "-" for the standard input; empty: none
  int32_t type = 0;
  std::string brand;
  bool brandGiven = false;
  bool newList = false;  // --new-list (drivers: also --with-new-list)
  bool json = false;
  bool quiet = false;  // installed, verify, owner: nothing on stdout, the exit status alone
  bool dryRun = false;
  std::vector<std::string> items;    // owner's ITEMs
  std::vector<std::string> matches;  // owner --match PATTERNs
  std::vector<std::string> drivers;  // remove --driver

  std::string debugLog;  // empty: diagnostic lines are dropped
  std::string machine;   // the stand-in's machine root; empty: the default
};

#endif  // CORLOG_TOOLS_CORLOG_TOOLOPTIONS_H
