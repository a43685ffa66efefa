/*
 * Supplies the constant tables and names for renaming and moving the entries of an old log. The
 * accessors hand out a table's first row, and the counters walk from there to its ending row. The
 * functions keep no state, so calls may come in any order. Tool names recur across the tables, so
 * a changed name has to be changed in each table that spells it.
 */
#include "legacy/ConversionTables.h"

// The tools of the earlier installers, by legacy name and current name:
//   DrvCfg     -> DriverConfig   (driver configuration, branded)
//   PortCfg    -> PortSetup      (local printer port setup, branded)
//   AdapterCfg -> AdapterSetup   (network adapter setup, branded)
//   TrayMon    -> TrayWatch      (tray status tool, branded)
//   QueueMgr   -> QueueManager
//   JobLog     -> JobLogger
//   PanelVw    -> PanelView

namespace {

// The walk ends on an empty first text alone, so the Printer row, with only its new names empty,
// does not end the table. With the brand text OEM, "DriverConfig,%s" becomes "DriverConfig,OEM".
// SnapIns and Tools of Install both lead to "Tools,%s", so two old keys can meet in one new key.
// The NSINET rows also add a level: the server's parts stood beside it under NSINET and now stand
// below NSPServer.
const MoveRow kMoveTable[] = {
    // Base directories of the tools.
    {"Network", "networkdir", "network_SPECIAL", "BaseDir"},
    {"DrvCfg", "drvcfgdir", "DriverConfig_SPECIAL", "BaseDir"},
    {"TrayMon", "traymondir", "TrayWatch_SPECIAL", "BaseDir"},
    {"NetSteward", "Directory", "NetSteward_SPECIAL", "BaseDir"},
    {"NSINET", "nsinetserverdir", "NSINETServer_SPECIAL", "BaseDir"},
    {"NSINET", "nsinetclientdir", "NSINETClientNew_SPECIAL", "BaseDir"},
    // Links of the component tree.
    {"Install", "DrvCfg", "Install", "DriverConfig,%s"},
    {"Install", "NSINET", "Install", "NSP"},
    {"NSINET", "NSINETClientNew", "NSP", "NSPClient"},
    {"NSINET", "NSINETServer", "NSP", "NSPServer"},
    {"NSINET", "NSINETSrvWDPWin", "NSPServer", "WINDOWSWDP"},
    {"NSINET", "NSINETSrvWDPUnix", "NSPServer", "UnixWDP"},
    {"NSINET", "NSINETSrvWebClient", "NSPServer", "WebClient"},
    {"NSINET", "NSINETSrvNSMessenger", "NSPServer", "Messenger"},
    {"Network", "PortCfg", "Tools", "PortSetup,%s"},
    {"Install", "SnapIns", "Install", "Tools,%s"},
    {"SnapIns", "SnapInsDrvCfg", "Tools", "DriverConfig,%s"},
    {"SnapIns", "SnapInsAdapterCfg", "Tools", "AdapterSetup,%s"},
    {"SnapIns", "SnapInsTrayMon", "Tools", "TrayWatch,%s"},
    {"SnapIns", "SnapInsQueueMgr", "Tools", "QueueManager"},
    {"SnapIns", "SnapInsJobLog", "Tools", "JobLogger"},
    {"SnapIns", "SnapInsPanelVw", "Tools", "PanelView"},
    {"SnapIns", "SnapInsHPOpenView", "Tools", "HPOpenview"},
    {"SnapIns", "SnapInsUnicenter", "Tools", "Unicenter"},
    {"Install", "Printer", "", ""},
    {"Install", "Tools", "Install", "Tools,%s"},
    {"", "", "", ""},
};

// The target section comes from the row and cannot be derived from the key: "Desktop" and "Add
// Support" both go to NetSteward_START. Since the old value becomes the new key, two entries with
// the same path would meet in one key there.
const StartMenuRow kStartMenuTable[] = {
    {"UpdateSoftwareLink", "Scheduler_START", "1"},
    {"UpdateSoftwareFolder", "Scheduler_START", "2"},
    {"NetSteward", "NetSteward_START", "2"},
    {"NetSteward Printer Utility", "NetSteward_START", "1"},
    {"Contacting Corvane", "NetSteward_START", "1"},
    {"NetSteward Read Me", "NetSteward_START", "1"},
    {"UniCenter", "NetSteward_START", "2"},
    {"Add Support", "NetSteward_START", "1"},
    {"Remove Support", "NetSteward_START", "1"},
    {"UniCenter Read Me", "NetSteward_START", "1"},
    {"Desktop", "NetSteward_START", "1"},
    {"Startmenu", "NetSteward_START", "1"},
    {"PortSetup Folder", "PortSetup_START", "2"},
    {"PortSetup", "PortSetup_START", "1"},
    {"PortSetup Read Me", "PortSetup_START", "1"},
    {"AdapterSetup Folder", "AdapterSetup_START", "2"},
    {"AdapterSetup", "AdapterSetup_START", "1"},
    {"AdapterSetup Help", "AdapterSetup_START", "1"},
    {"AdapterSetup Read Me", "AdapterSetup_START", "1"},
    {"TrayWatch Folder", "TrayWatch_START", "2"},
    {"TrayWatch", "TrayWatch_START", "1"},
    {"TrayWatch Help", "TrayWatch_START", "1"},
    {"TrayWatch Read Me", "TrayWatch_START", "1"},
    {"", "", ""},
};

// These rows name no section, so they hold only for keys already known to belong to the scheduler.
// "_dir" becomes "BaseDir", the same key that the directory rows of kMoveTable give the tools.
const KeyRenameRow kSchedulerKeyTable[] = {
    {"schedulerscheduletaskname", "SchedulerTaskName"},
    {"scheduler_type", "SchedulerType"},
    {"_dir", "BaseDir"},
    {"", ""},
};

// These are legacy names, so they match only while a section has not yet been renamed through
// kSectionNameTable, which turns "DrvCfg_START" into "DriverConfig_START".
const char* const kFolderEntrySectionList[] = {
    "DrvCfg_START",   "PortCfg_START",  "AdapterCfg_START",
    "TrayMon_START",  "QueueMgr_START", "JobLog_START",
    "",
};

// Several legacy names can share one current name: "NetSteward Files" and "NetSteward Sounds
// Files" both become "NetSteward_FILES", so the table cannot be read backwards. No current name is
// itself listed as a legacy name, so one lookup is enough; a new row should keep that. Case varies
// between rows, as in "Uninstaller_FILES" and "Uninstaller_Files", which are one name only to a
// comparison that ignores case.
const SectionNameRow kSectionNameTable[] = {
    {"Uninstaller Files", "Uninstaller_FILES"},
    {"Uninstaller Registries", "Uninstaller_REG"},
    {"Uninstaller Registries_REG", "Uninstaller_REG"},
    {"NetSteward Files", "NetSteward_FILES"},
    {"NetSteward Registry Entries", "NetSteward_REG"},
    {"NetSteward Registry Entries_REG", "NetSteward_REG"},
    {"NetSteward Sounds Files", "NetSteward_FILES"},
    {"NetSteward NWAdmin Files", "NetSteward_FILES"},
    {"NetSteward NWAdmin Registry Entries", "NetSteward_REG"},
    {"NetSteward HPOpenView Files", "NetSteward_FILES"},
    {"NetSteward Unicenter Files", "NetSteward_FILES"},
    {"NetSteward Managewise Files", "NetSteward_FILES"},
    {"NSINET", "NSP"},
    {"NSINETClientNew_FILES", "NSPClient_FILES"},
    {"NSINETClientNew_REG", "NSPClient_REG"},
    {"NSINETClientNew_SPECIAL", "NSPClient_SPECIAL"},
    {"NSINETClientNew_START", "NSPClient_START"},
    {"NSINETServer_FILES", "NSPServer_FILES"},
    {"NSINETServer_REG", "NSPServer_REG"},
    {"NSINETServer_SPECIAL", "NSPServer_SPECIAL"},
    {"NSINETSrvNSMessenger_FILES", "Messenger_FILES"},
    {"NSINETSrvWDPUnix_FILES", "UnixWDP_FILES"},
    {"NSINETSrvWDPWin_FILES", "WINDOWSWDP_FILES"},
    {"NSINETSrvWebClient_FILES", "WebClient_FILES"},
    {"NSINETClient Files", "NSPClient_FILES"},
    {"NSINETClient Registry Entries", "NSPClient_REG"},
    {"Network Registry Entries", "network_REG"},
    {"Network Files", "network_FILES"},
    {"Network TCPIP Files", "tcpip_FILES"},
    {"Network IPX Files", "ipx_FILES"},
    {"Network Corlink Files", "corlink_FILES"},
    {"Network P2P Client Files", "p2pclient_FILES"},
    {"Network P2P Server Files", "p2pserver_FILES"},
    {"Network DLC Files", "dlc_FILES"},
    {"Network ServerAgent Files", "ServerAgent_FILES"},
    {"Network ServerAgent Registry Entries", "ServerAgent_REG"},
    {"Network Netware Files", "Netware_FILES"},
    {"Network UPS Files", "UPS_FILES"},
    {"Network Osprey Files", "osprey_FILES"},
    // Tools installed from the network setup.
    {"Network DriverConfig Files", "DriverConfig_FILES"},
    {"Network PortSetup Files", "PortSetup_FILES"},
    {"Network AdapterSetup Files", "AdapterSetup_FILES"},
    {"Network TrayWatch Files", "TrayWatch_FILES"},
    {"Network QueueManager Files", "QueueManager_FILES"},
    {"Network JobLogger Files", "JobLogger_FILES"},
    {"Network PanelView Files", "PanelView_FILES"},
    {"Network TypeKeeper Files", "TypeKeeper_FILES"},
    {"Network TonerGauge Files", "TonerGauge_FILES"},
    {"Network PaperTray Files", "PaperTray_FILES"},
    // Tools under their legacy names.
    {"DrvCfg_FILES", "DriverConfig_FILES"},
    {"DrvCfg_REG", "DriverConfig_REG"},
    {"DrvCfg_SPECIAL", "DriverConfig_SPECIAL"},
    {"DrvCfg_START", "DriverConfig_START"},
    {"PortCfg_FILES", "PortSetup_FILES"},
    {"PortCfg_REG", "PortSetup_REG"},
    {"PortCfg_SPECIAL", "PortSetup_SPECIAL"},
    {"PortCfg_START", "PortSetup_START"},
    {"AdapterCfg_FILES", "AdapterSetup_FILES"},
    {"AdapterCfg_REG", "AdapterSetup_REG"},
    {"AdapterCfg_SPECIAL", "AdapterSetup_SPECIAL"},
    {"AdapterCfg_START", "AdapterSetup_START"},
    {"TrayMon_FILES", "TrayWatch_FILES"},
    {"TrayMon_REG", "TrayWatch_REG"},
    {"TrayMon_SPECIAL", "TrayWatch_SPECIAL"},
    {"TrayMon_START", "TrayWatch_START"},
    {"QueueMgr_FILES", "QueueManager_FILES"},
    {"QueueMgr_REG", "QueueManager_REG"},
    {"QueueMgr_SPECIAL", "QueueManager_SPECIAL"},
    {"QueueMgr_START", "QueueManager_START"},
    {"JobLog_FILES", "JobLogger_FILES"},
    {"JobLog_REG", "JobLogger_REG"},
    {"JobLog_SPECIAL", "JobLogger_SPECIAL"},
    {"JobLog_START", "JobLogger_START"},
    {"PanelVw_FILES", "PanelView_FILES"},
    {"PanelVw_REG", "PanelView_REG"},
    {"PanelVw_SPECIAL", "PanelView_SPECIAL"},
    {"PanelVw_START", "PanelView_START"},
    {"IconPath", "StartMenu"},
    {"SnapIns", "Tools"},
    {"Drivers_Files", "Uninstaller_Files"},
    {"Drivers_Reg", "Uninstaller_Reg"},
    {"", ""},
};

// These are the names whose new keys carry %s in kMoveTable, and Uninstaller, whose brand follows
// the comma in kUninstallerSpecial and kUninstallerStart. QueueManager has no %s there and is not
// listed here; the two places change together.
const char* const kBrandedPrefixList[] = {
    "DriverConfig", "Uninstaller", "Tools", "PortSetup", "AdapterSetup", "TrayWatch", "",
};

// Takes the member that holds a row's first text, so one walk serves row types whose fields differ
// in name. The result is also the index of the ending row: 26 for kMoveTable. A table without that
// row would be read past its end.
template <typename Row>
size_t CountRows(const Row* rows, const char* Row::*first) {
  size_t count = 0;
  while (rows[count].*first != nullptr && *(rows[count].*first) != '\0') ++count;
  return count;
}

// The same walk for a plain list of names. Null is tested before the character is read, and either
// ends the walk; kBrandedPrefixList gives 6.
size_t CountNames(const char* const* names) {
  size_t count = 0;
  while (names[count] != nullptr && *names[count] != '\0') ++count;
  return count;
}

}  // namespace

// The pointers lead to static data: they stay valid for the whole run and must not be freed. They
// carry no length, so a loop needs the ending row or the matching count.
const MoveRow* ConversionTables::Moves() { return kMoveTable; }
const StartMenuRow* ConversionTables::StartMenu() { return kStartMenuTable; }
const KeyRenameRow* ConversionTables::SchedulerKeys() { return kSchedulerKeyTable; }
const char* const* ConversionTables::FolderEntrySections() { return kFolderEntrySectionList; }
const SectionNameRow* ConversionTables::SectionNames() { return kSectionNameTable; }
const char* const* ConversionTables::BrandedPrefixes() { return kBrandedPrefixList; }

// Each count walks its table anew, so a loop over the rows does better to take it once beforehand.
size_t ConversionTables::MoveCount() { return CountRows(kMoveTable, &MoveRow::section); }
size_t ConversionTables::StartMenuCount() { return CountRows(kStartMenuTable, &StartMenuRow::legacyKey); }
size_t ConversionTables::SchedulerKeyCount() {
  return CountRows(kSchedulerKeyTable, &KeyRenameRow::legacyKey);
}
size_t ConversionTables::FolderEntrySectionCount() { return CountNames(kFolderEntrySectionList); }
size_t ConversionTables::SectionNameCount() {
  return CountRows(kSectionNameTable, &SectionNameRow::legacyName);
}
size_t ConversionTables::BrandedPrefixCount() { return CountNames(kBrandedPrefixList); }

// The header declares these arrays without a length, so code that sees only the header has to use
// strlen, not sizeof. Compare them by content, as an equal text in a table may lie at another
// address.
const char ConversionTables::kInstall[] = "Install";
const char ConversionTables::kStartMenu[] = "StartMenu";
const char ConversionTables::kStartMenuGroupKey[] = "corvane";
// Ends in a comma because the brand text is appended directly: OEM gives
// "Uninstaller_Special,OEM".
const char ConversionTables::kUninstallerSpecial[] = "Uninstaller_Special,";
const char ConversionTables::kBaseGroup[] = "BaseGroup";
const char ConversionTables::kUninstallerStart[] = "Uninstaller_Start,";
const char ConversionTables::kSchedulerDir[] = "Scheduler_DIR";
const char ConversionTables::kScheduler[] = "Scheduler";
const char ConversionTables::kSpecialSuffix[] = "_Special";
const char ConversionTables::kShared[] = "Shared";
const char ConversionTables::kInstalledBy[] = "InstalledBy";
const char ConversionTables::kLinked[] = "1";
const char ConversionTables::kDriverList[] = "DriverList_Special";
const char ConversionTables::kGenericBrand[] = "Generic";
const char ConversionTables::kOemBrand[] = "OEM";
// Text follows the brand here, so this is a format with one %s and not a prefix: OEM gives
// "DriverList_Special,OEM_ZuzeDU".
const char ConversionTables::kDriverListFormat[] = "DriverList_Special,%s_ZuzeDU";
// The same name that kSectionNameTable gives the legacy SnapIns section.
const char ConversionTables::kTools[] = "Tools";
