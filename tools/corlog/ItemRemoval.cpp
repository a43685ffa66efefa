#include "corlog/ItemRemoval.h"

#include "common/CStdString.h"
#include "corlog/ItemCheck.h"
#include "corlog/LogModel.h"
#include "diag/DebugLog.h"
#include "system/FileOp.h"
#include "system/Registry.h"
#include "winapi/WinApi.h"

namespace {

// Where Windows counts the programs that share a file: one value per file,
// named by its path, holding the count.
const char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

void Removed(UninstallItem& item, bool absent) {
  item.action = UninstallItem::Action::Removed;
  if (absent) {
    item.reason = "absent";
    item.detail = "it was not there";
  }
}

}  // namespace

std::string ItemRemoval::Describe(uint32_t error) {
  const char* words = "error";
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      words = "not found";
      break;
    case ERROR_ACCESS_DENIED:
      words = "access denied";
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      words = "in use";
      break;
    case ERROR_DIR_NOT_EMPTY:
      words = "not empty";
      break;
    case 267:  // ERROR_DIRECTORY: a file where a folder was recorded
      words = "not a directory";
      break;
    default:
      break;
  }
  return std::string(words) + ", error code " + std::to_string(error);
}

void ItemRemoval::Failed(UninstallItem& item, uint32_t error, const std::string& detail) {
  item.action = UninstallItem::Action::Failed;
  item.reason = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? "inUse" : "error";
  item.detail = detail.empty() ? Describe(error) : detail;
  item.error = error;
  item.staysRecorded = true;
}

void ItemRemoval::Remove(UninstallItem& item, bool dryRun) {
  switch (kItemKinds[item.kind].type) {
    case 1:
      return RemoveFile(item, dryRun, true);
    case 5:
      return RemoveFile(item, dryRun, false);
    case 2:
    case 6:
      return RemoveFolder(item, dryRun);
    case 3:
      return RemoveRegistryEntry(item, dryRun);
    case 4:
      return RemoveRegistryKey(item, dryRun);
    default:
      // Special items and services name nothing that can be removed safely.
      item.action = UninstallItem::Action::Kept;
      item.reason = "notRemovable";
      item.detail = "names nothing that can be removed safely";
      return;
  }
}

void ItemRemoval::RemoveFile(UninstallItem& item, bool dryRun, bool counted) {
  Registry registry;
  RegistryValue count;
  const bool shared = counted && registry.ReadValue("HKLM", kSharedDlls, item.text, count) &&
                      count.type == RegistryValue::TypeNumber;
  if (shared && count.number > 1) {
    // Other programs still use it: this one's use of it ends here.
    const uint32_t others = count.number - 1;
    if (!dryRun) {
      RegKey key = registry.openKey("HKLM", kSharedDlls, KEY_SET_VALUE);
      BYTE data[4] = {static_cast<BYTE>(others & 0xFF), static_cast<BYTE>((others >> 8) & 0xFF),
                      static_cast<BYTE>((others >> 16) & 0xFF), static_cast<BYTE>((others >> 24) & 0xFF)};
      const LSTATUS rc = !key ? static_cast<LSTATUS>(ERROR_ACCESS_DENIED)
                              : RegSetValueExA(key.Get(), item.text.c_str(), 0, REG_DWORD, data, sizeof(data));
      if (rc != ERROR_SUCCESS)
        return Failed(item, static_cast<uint32_t>(rc),
                      "its count in SharedDLLs could not be lowered, " + Describe(static_cast<uint32_t>(rc)));
    }
    item.action = UninstallItem::Action::Kept;
    item.reason = "sharedCount";
    item.detail = "shared by " + std::to_string(others) + (others == 1 ? " program" : " programs");
    return;
  }
  if (dryRun) return;
  const FileOp::Deletion deletion = FileOp::DeleteOrSchedule(item.text, false);
  switch (deletion.result) {
    case FileOp::Deletion::Deleted:
    case FileOp::Deletion::Absent:
      Removed(item, deletion.result == FileOp::Deletion::Absent);
      break;
    case FileOp::Deletion::Scheduled:
      item.action = UninstallItem::Action::Scheduled;
      item.reason = "inUse";
      item.detail = "in use; removed at the next start of Windows";
      break;
    case FileOp::Deletion::Failed:
      if (deletion.scheduleError != 0)
        return Failed(item, deletion.error,
                      "in use, and its deletion at the next start of Windows was refused, error code " +
                          std::to_string(deletion.scheduleError));
      return Failed(item, deletion.error, std::string());
  }
  // Its last user is gone: so is its count.
  if (shared) {
    RegKey key = registry.openKey("HKLM", kSharedDlls, KEY_SET_VALUE);
    const LSTATUS rc = !key ? static_cast<LSTATUS>(ERROR_ACCESS_DENIED) : RegDeleteValueA(key.Get(), item.text.c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
      DebugLog::Message() << "ItemRemoval: the SharedDLLs value of " << item.text << " could not be deleted (error code "
                          << rc << ")" << std::endl;
  }
}

void ItemRemoval::RemoveFolder(UninstallItem& item, bool dryRun) {
  if (dryRun) {
    item.detail = "when it is empty then";
    return;
  }
  const FileOp::Deletion deletion = FileOp::DeleteOrSchedule(item.text, true);
  switch (deletion.result) {
    case FileOp::Deletion::Deleted:
    case FileOp::Deletion::Absent:
      return Removed(item, deletion.result == FileOp::Deletion::Absent);
    case FileOp::Deletion::Scheduled:
      item.action = UninstallItem::Action::Scheduled;
      item.reason = "inUse";
      item.detail = "in use; removed at the next start of Windows";
      return;
    case FileOp::Deletion::Failed:
      break;
  }
  if (deletion.error == ERROR_DIR_NOT_EMPTY) {
    // What else lies in it is not this component's: like a file another
    // component records, the folder is kept and the component's record of
    // it goes, or the component would stay installed for someone's files.
    item.action = UninstallItem::Action::Kept;
    item.reason = "notEmpty";
    item.detail = "not empty";
    return;
  }
  if (deletion.scheduleError != 0)
    return Failed(item, deletion.error,
                  "in use, and its deletion at the next start of Windows was refused, error code " +
                      std::to_string(deletion.scheduleError));
  Failed(item, deletion.error, std::string());
}

void ItemRemoval::ScheduleAfter(UninstallItem& folder, const std::set<std::string>& scheduled) {
  if (folder.reason != "notEmpty") return;
  std::string base = folder.text;
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((base + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  bool onlyScheduled = true;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    onlyScheduled = scheduled.count(CStdString(base + "\\" + name).Folded()) != 0;
  } while (onlyScheduled && FindNextFileA(find, &data));
  FindClose(find);
  if (!onlyScheduled || !MoveFileExA(base.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return;
  folder.action = UninstallItem::Action::Scheduled;
  folder.reason = "inUse";
  folder.detail = "holds only what goes at the next start of Windows; removed after it";
}

void ItemRemoval::RemoveRegistryEntry(UninstallItem& item, bool dryRun) {
  if (dryRun) return;
  HKEY root = nullptr;
  std::string rootName;
  std::string rest;
  ItemCheck::RegistryRoot(item.text, &root, &rootName, &rest);  // checked by ItemSafety
  const size_t last = rest.rfind('\\');
  const std::string keyPath = last == std::string::npos ? std::string() : rest.substr(0, last);
  const std::string value = last == std::string::npos ? rest : rest.substr(last + 1);
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_SET_VALUE, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return Removed(item, true);
  if (rc != ERROR_SUCCESS) return Failed(item, static_cast<uint32_t>(rc), std::string());
  rc = RegDeleteValueA(key, value.c_str());
  RegCloseKey(key);
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return Removed(item, rc == ERROR_FILE_NOT_FOUND);
  Failed(item, static_cast<uint32_t>(rc), std::string());
}

void ItemRemoval::RemoveRegistryKey(UninstallItem& item, bool dryRun) {
  if (dryRun) return;
  HKEY root = nullptr;
  std::string rootName;
  std::string rest;
  ItemCheck::RegistryRoot(item.text, &root, &rootName, &rest);  // checked by ItemSafety
  const LSTATUS rc = Registry().DeleteKey(rootName, rest);
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return Removed(item, rc == ERROR_FILE_NOT_FOUND);
  Failed(item, static_cast<uint32_t>(rc), std::string());
}
