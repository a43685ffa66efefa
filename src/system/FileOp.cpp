#include "system/FileOp.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "ini/AtomicFile.h"
#include "ini/TextFile.h"
#include "diag/DebugLog.h"
#include "system/Mutex.h"
#include "system/Registry.h"
#include "system/SystemPath.h"
#include "winapi/WinApi.h"

namespace {

const char kRebootBatchName[] = "unsttmp0.bat";
const char kRunOnceKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
const char kRunOnceValue[] = "CorTmpDelBat";
const DWORD kShortPathBufferSize = 250;
// Serialises the changes of the reboot batch file between processes.
const char kRebootBatchMutex[] = "8FD1B0BE-2E6D-4286-8B48-81FE97526E8D-CorLogRebootBatch";
const uint32_t kRebootBatchWaitMs = 3000;

// The files to be replaced by NUL at the next start, for systems without the
// delayed move. Shared by every thread of the process.
struct PendingRenameList {
  std::mutex lock;
  std::vector<CStdString> entries;
};

PendingRenameList& PendingRenameEntries() {
  static PendingRenameList list;
  return list;
}

void AddPendingRename(const CStdString& entry) {
  PendingRenameList& list = PendingRenameEntries();
  std::lock_guard<std::mutex> guard(list.lock);
  for (const CStdString& held : list.entries)
    if (held.EqualsNoCase(entry)) return;
  list.entries.push_back(entry);
}

// The command interpreter expands "%" even inside quotes; doubled it stands
// for itself.
CStdString BatchLiteral(const CStdString& text) {
  CStdString literal;
  for (char c : text) {
    literal += c;
    if (c == '%') literal += '%';
  }
  return literal;
}

// A quote or a line break would end the quoted argument of the script line
// and let the rest of the text run as commands.
bool SafeInBatchQuotes(const CStdString& text) {
  return text.find_first_of("\"\r\n") == CStdString::npos;
}

// The script is put in place whole, so that a failed write leaves the old
// script as it was.
bool WriteScript(const CStdString& batchPath, const std::vector<CStdString>& lines) {
  AtomicFile out(batchPath);
  if (!out.Open(TextFile::EncodingAnsi)) return false;
  for (const CStdString& line : lines) out.File().WriteString(line + "\n");
  // The single line writes are judged by the flush, as before.
  return out.Commit(true).Ok();
}

}  // namespace

bool FileOp::Remove(const PathObject& path) {
  if (path.HasFileName()) return deleteFile(path);
  if (path.HasDirectory()) return deleteDir(path);
  DebugLog::Message() << "FileOp::Remove: nothin' from nothin' leaves nothin'!" << std::endl;
  return false;
}

namespace {

// Deletes the file at once; ERROR_SUCCESS or the error code of the failed delete.
DWORD DeleteNow(const CStdString& fullPath) {
  // A read-only file cannot be deleted; a failed read is passed over. A file
  // without the attribute keeps its attributes as they are, without the call
  // that would set them to the same value (an open of the file of its own).
  DWORD attributes = GetFileAttributesA(fullPath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesA(fullPath.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  return DeleteFileA(fullPath.c_str()) ? ERROR_SUCCESS : GetLastError();
}

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

bool FileOp::deleteFile(const PathObject& path) {
  // Without a file name the full path is the directory, which is no file.
  if (!path.HasFileName()) return false;
  CStdString fullPath = path.FullPath();
  DWORD error = DeleteNow(fullPath);
  if (error == ERROR_SUCCESS) return true;
  if (IsMissing(error)) return false;
  return replaceOnReboot(fullPath);
}

FileOp::Deletion FileOp::DeleteOrSchedule(const CStdString& path, bool directory) {
  Deletion deletion;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  const bool readOnly = !directory && attributes != INVALID_FILE_ATTRIBUTES &&
                        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (directory)
    deletion.error = RemoveDirectoryA(path.c_str()) ? ERROR_SUCCESS : GetLastError();
  else
    deletion.error = DeleteNow(path);
  if (deletion.error == ERROR_SUCCESS) {
    deletion.result = Deletion::Deleted;
    return deletion;
  }
  if (IsMissing(deletion.error)) {
    deletion.result = Deletion::Absent;
    return deletion;
  }
  if (deletion.error == ERROR_SHARING_VIOLATION || deletion.error == ERROR_LOCK_VIOLATION) {
    if (MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
      DebugLog::Message() << "FileOp::DeleteOrSchedule: " << path << " is in use (error code " << deletion.error
                          << "); deleted at the next start of Windows" << std::endl;
      deletion.result = Deletion::Scheduled;
      return deletion;
    }
    deletion.scheduleError = GetLastError();
  }
  if (readOnly) SetFileAttributesA(path.c_str(), attributes);
  DebugLog::Message() << "FileOp::DeleteOrSchedule: " << path << " could not be deleted (error code "
                      << deletion.error << ")"
                      << (deletion.scheduleError != 0 ? " nor scheduled for the next start (error code " +
                                                            std::to_string(deletion.scheduleError) + ")"
                                                      : std::string())
                      << std::endl;
  return deletion;
}

FileOp::Removal FileOp::RemoveOrEmpty(const PathObject& path) {
  if (!path.HasFileName()) return RemovalAbsent;
  const CStdString fullPath = path.FullPath();
  const DWORD error = DeleteNow(fullPath);
  if (error == ERROR_SUCCESS) return RemovalDeleted;
  if (IsMissing(error)) return RemovalAbsent;
  // Another program has it open. Where it shares writing, the file is cut to
  // nothing, which is what its deletion was for.
  if (FILE* file = winapi::OpenFile(fullPath.c_str(), "wb")) {
    const bool flushed = winapi::CommitFile(file);
    const bool closed = std::fclose(file) == 0;
    if (flushed && closed) {
      DebugLog::Message() << "FileOp::RemoveOrEmpty: " << fullPath << " is in use (error code " << error
                          << "); emptied in place" << std::endl;
      return RemovalEmptied;
    }
  }
  DebugLog::Message() << "FileOp::RemoveOrEmpty: " << fullPath << " is in use (error code " << error
                      << ") and cannot be emptied; it is left as it is" << std::endl;
  return RemovalLeft;
}

bool FileOp::deleteDir(const PathObject& path) {
  const CStdString& directory = path.GetDirectory();
  // An empty directory part would schedule the drive's root ("\").
  if (directory.empty()) return true;
  if (!RemoveDirectoryA(directory.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    // The trailing backslash tells replaceOnReboot that a directory is meant.
    replaceOnReboot(directory + "\\");
  }
  return true;
}

bool FileOp::replaceOnReboot(const CStdString& path) {
  if (path.empty()) return false;
  DebugLog::Message() << "Attempting to move " << path << " to " << "NULL" << " on reboot." << std::endl;

  if (MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    DebugLog::Message() << "! Reboot Required: To replace locked file. Inside FileOp::replaceOnReboot; "
                           "MoveFileEx call."
                        << std::endl;
    return true;
  }

  // No delayed move (the 9x family): directories go to the batch file run at
  // the next logon, files to the pending rename entries.
  PathObject parts;
  parts.SetFromFullPath(path);
  if (parts.HasDirectory() && !parts.HasFileName()) {
    // A directory the batch file refused or could not take is not scheduled;
    // addToRebootBatFile has said why.
    if (!addToRebootBatFile(parts.GetDirectory())) return false;
  } else {
    char shortPath[kShortPathBufferSize] = {};
    DWORD length = GetShortPathNameA(path.c_str(), shortPath, kShortPathBufferSize);
    CStdString name = (length == 0 || length >= kShortPathBufferSize) ? path : CStdString(shortPath, length);
    AddPendingRename(CStdString::Format("%s=%s", "NUL", name.c_str()));
  }
  DebugLog::Message() << "! Reboot Required: To replace file on reboot. Inside FileOp::replaceOnReboot; "
                         "wininit.ini change."
                      << std::endl;
  return true;
}

bool FileOp::addToRebootBatFile(const CStdString& directory) {
  if (!SafeInBatchQuotes(directory)) {
    DebugLog::Message() << "addToRebootBatFile: refused directory "
                        << directory.Printable(CStdString::PrintBracketed) << std::endl;
    return false;
  }

  SystemPath batch(SystemPath::PATH_TEMP, false);
  batch.SetFileName(kRebootBatchName);
  const CStdString batchPath = batch.FullPath();

  // Setup programs running side by side each read, change and write the whole
  // script. After a time-out the change is made unguarded rather than lost.
  Mutex guard(kRebootBatchMutex);
  guard.Wait(kRebootBatchWaitMs);

  std::vector<CStdString> lines;
  {
    TextFile in;
    if (in.Open(batchPath, TextFile::ModeRead, TextFile::EncodingUnknown)) {
      CStdString line;
      while (in.ReadString(line)) lines.push_back(line);
    }
  }
  // The old self-deleting line goes; a new one ends the script.
  if (!lines.empty() && lines.back().find("del") != CStdString::npos) lines.pop_back();
  lines.push_back(CStdString::Format("rmdir \"%s\"", BatchLiteral(directory).c_str()));
  lines.push_back(CStdString::Format("del \"%s\"", BatchLiteral(batchPath).c_str()));

  if (!WriteScript(batchPath, lines)) {
    DebugLog::Message() << "addToRebootBatFile: file " << batchPath << " could not be saved!" << std::endl;
    return false;
  }

  SystemPath windows(SystemPath::PATH_WINDOWS, false);
  windows.SetFileName("command.com");
  Registry registry;
  registry.WriteValue("HKLM", kRunOnceKey, kRunOnceValue,
                      RegistryValue::String(CStdString::Format("%s /C \"%s\"", windows.FullPath().c_str(),
                                                               batchPath.c_str())));
  return true;
}

std::vector<CStdString> FileOp::PendingRenames() {
  PendingRenameList& list = PendingRenameEntries();
  std::lock_guard<std::mutex> guard(list.lock);
  return list.entries;
}
