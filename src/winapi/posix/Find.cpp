// Listing a folder of the simulated machine: FindFirstFileA, FindNextFileA and
// FindClose over POSIX. The pattern's last component may hold "*" (any run of
// characters) and "?" (any one character); names compare as the Windows file
// system compares them, without regard to the case of A-Z.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "winapi/StandIn.h"
#include "winapi/WinApi.h"
#include "winapi/posix/FaultInjection.h"
#include "winapi/posix/Machine.h"

namespace {

struct FindState {
  std::string pattern;  // as the caller gave it, for the fault descriptions
  std::string hostFolder;
  std::vector<std::string> names;
  size_t next = 0;
};

// The searches open in this process, so that a stale or foreign handle is
// refused instead of followed.
std::mutex g_lock;
std::set<FindState*>& Open() {
  static std::set<FindState*>* open = new std::set<FindState*>;
  return *open;
}

FindState* Lookup(HANDLE find) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = Open().find(static_cast<FindState*>(find));
  return it == Open().end() ? nullptr : *it;
}

bool Matches(const char* pattern, const char* name) {
  // Iterative wildcard match with one back-tracking point for the last "*".
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern != '\0' && *pattern == *name)) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

// Fills the record for one name; false when it vanished meanwhile.
bool Fill(const FindState& state, const std::string& name, WIN32_FIND_DATAA* data) {
  struct stat st;
  if (::stat((state.hostFolder + "/" + name).c_str(), &st) != 0) return false;
  std::memset(data, 0, sizeof(*data));
  const bool readOnly = (st.st_mode & S_IWUSR) == 0;
  data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (readOnly) data->dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  const unsigned long long size = S_ISDIR(st.st_mode) ? 0 : static_cast<unsigned long long>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  std::strncpy(data->cFileName, name.c_str(), MAX_PATH - 1);
  return true;
}

// The next name still present, or false at the end.
bool Advance(FindState* state, WIN32_FIND_DATAA* data) {
  while (state->next < state->names.size()) {
    if (Fill(*state, state->names[state->next++], data)) return true;
  }
  return false;
}

}  // namespace

extern "C" {

HANDLE WINAPI FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (pattern == nullptr || *pattern == '\0' || data == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (const DWORD fault = standin::detail::InjectedFault([&] { return std::string("FindFirstFileA ") + pattern; })) {
    SetLastError(fault);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = pattern;
  size_t cut = path.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
  const std::string wanted =
      standin::detail::FoldAscii(cut == std::string::npos ? path : path.substr(cut + 1));
  if (wanted.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }

  FindState* state = new FindState;
  state->pattern = pattern;
  state->hostFolder = standin::MapPath(folder);
  while (state->hostFolder.size() > 1 && state->hostFolder.back() == '/') state->hostFolder.pop_back();
  DIR* dir = ::opendir(state->hostFolder.c_str());
  if (dir == nullptr) {
    delete state;
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  while (struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (Matches(wanted.c_str(), standin::detail::FoldAscii(name).c_str())) state->names.push_back(name);
  }
  ::closedir(dir);
  std::sort(state->names.begin(), state->names.end(), [](const std::string& a, const std::string& b) {
    return standin::detail::FoldAscii(a) < standin::detail::FoldAscii(b);
  });
  if (!Advance(state, data)) {
    delete state;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  Open().insert(state);
  return static_cast<HANDLE>(state);
}

BOOL WINAPI FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) {
  FindState* state = Lookup(find);
  if (state == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A failure leaves the search where it was.
  if (const DWORD fault = standin::detail::InjectedFault([&] { return "FindNextFileA " + state->pattern; })) {
    SetLastError(fault);
    return FALSE;
  }
  if (!Advance(state, data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE find) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = Open().find(static_cast<FindState*>(find));
  if (it == Open().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete *it;
  Open().erase(it);
  return TRUE;
}

}  // extern "C"

namespace winapi {

// The stand-in makes no short names: the plain listing is the basic one.
HANDLE FindFirstName(const char* pattern, WIN32_FIND_DATAA* data) { return FindFirstFileA(pattern, data); }

}  // namespace winapi
