#include "support/HeldFile.h"

#include <atomic>
#include <cstdio>

#include "support/ChildProcess.h"
#include "support/TestMachine.h"
#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

namespace testing_support {

#ifdef _WIN32
// args: the file, the file to create once it is open, the file that ends the hold.
CORLOG_CHILD_ROLE(HoldFileForReading) {
  if (args.size() != 3) return 90;
  FILE* held = std::fopen(args[0].c_str(), "rb");
  if (held == nullptr) return 91;
  // Written only after fopen succeeded, so the parent that sees this file knows the hold is in
  // place.
  if (!WriteBytes(args[1], "held")) return 92;
  // The limit lets the child end by itself if the release never comes; the file is closed either
  // way.
  WaitForFile(args[2], 120000);
  std::fclose(held);
  return 0;
}
#endif

HeldFile::HeldFile(const std::string& path, Kind kind) : path_(path), kind_(kind) {
#ifdef _WIN32
  // The reader kind never opens a handle, and held() and the destructor rely on this value to
  // tell.
  handle_ = INVALID_HANDLE_VALUE;
  if (kind == kCrtReader) {
    // With the process id this keeps names apart: the third reader in process 4321 uses
    // held-4321-2-ready.
    static std::atomic<unsigned> counter{0};
    const std::string base = TempDirectory() + "\\held-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(counter++);
    const std::string ready = base + "-ready";
    release_ = base + "-release";
    holder_ = ChildProcess::Start("HoldFileForReading", {path, ready, release_});
    // If the child could not open the file, no ready file appears and the full 30 seconds pass;
    // dropping the holder then makes held() false.
    if (holder_ != nullptr && !WaitForFile(ready, 30000)) holder_.reset();
    DeleteFileA(ready.c_str());
  } else if (kind == kInUse) {
    // Backup semantics let the handle name a folder too.
    handle_ = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                          nullptr);
  } else {
    // Leaving out FILE_SHARE_READ is what blocks readers. As this handle has write access, other
    // openers must themselves share writing.
    handle_ = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  }
#else
  if (kind == kInUse) {
    standin::SetInUse(path, true);
  } else if (kind == kCrtReader) {
    standin::SetHeldByReader(path, true);
  } else {
    standin::SetReadLocked(path, true);
  }
#endif
}

HeldFile::~HeldFile() {
#ifdef _WIN32
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  if (holder_ != nullptr) {
    // The release file may be deleted only after the child has ended, or the child could miss it
    // and keep the file open.
    WriteBytes(release_, "release");
    int code = -1;
    if (!holder_->Wait(30000, &code)) holder_->Kill();
    holder_.reset();
    DeleteFileA(release_.c_str());
  }
#else
  if (kind_ == kInUse) {
    standin::SetInUse(path_, false);
  } else if (kind_ == kCrtReader) {
    standin::SetHeldByReader(path_, false);
  } else {
    standin::SetReadLocked(path_, false);
  }
#endif
}

// The constructor reports no failure itself, so a test on Windows learns here whether the hold was
// obtained.
bool HeldFile::held() const {
#ifdef _WIN32
  return kind_ == kCrtReader ? holder_ != nullptr : handle_ != INVALID_HANDLE_VALUE;
#else
  return true;
#endif
}

std::vector<std::string> DelayedDeletions() {
  std::vector<std::string> deletions;
#ifdef _WIN32
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return deletions;
  DWORD size = 0;
  DWORD type = 0;
  // This first query only asks for the size. A missing value ends in an empty list, as the size
  // stays 0 or the second query fails.
  RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, nullptr, &size);
  std::string data(size, '\0');
  if (size == 0 || RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type,
                                    reinterpret_cast<BYTE*>(&data[0]), &size) != ERROR_SUCCESS) {
    RegCloseKey(key);
    return deletions;
  }
  RegCloseKey(key);
  // Pairs of NUL-terminated texts: source, then target (empty for a deletion).
  std::vector<std::string> texts;
  for (size_t start = 0; start < size;) {
    size_t end = data.find('\0', start);
    if (end == std::string::npos) end = size;
    texts.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i + 1 < texts.size(); i += 2) {
    if (texts[i].empty() || !texts[i + 1].empty()) continue;
    std::string source = texts[i];
    if (source.compare(0, 4, "\\??\\") == 0) source.erase(0, 4);
    deletions.push_back(source);
  }
#else
  for (const std::string& move : standin::PendingDelayedMoves()) {
    // Here a move is one text, source|target: C:\a| is a deletion of C:\a, while C:\a|C:\b is a
    // rename and is skipped.
    size_t bar = move.rfind('|');
    if (bar != std::string::npos && bar + 1 == move.size()) deletions.push_back(move.substr(0, bar));
  }
#endif
  return deletions;
}

}  // namespace testing_support
