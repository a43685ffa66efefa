#include "ini/FolderListing.h"

#include "winapi/WinApi.h"

namespace {

size_t NameStart(const CStdString& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == CStdString::npos ? 0 : slash + 1;
}

bool StartsWithNoCase(const CStdString& text, const CStdString& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (CStdString::FoldChar(text[i]) != CStdString::FoldChar(prefix[i])) return false;
  }
  return true;
}

}  // namespace

FolderListing::FolderListing(const CStdString& folder, const CStdString& prefix)
    : folder_(folder), prefix_(prefix) {
  if (prefix.empty() || prefix.find_first_of("*?") != CStdString::npos) return;
  WIN32_FIND_DATAA found;
  HANDLE find = winapi::FindFirstName((folder + prefix + "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) {
    // Nothing of that name, or a folder that is not there: no such file exists.
    const DWORD error = GetLastError();
    complete_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_NO_MORE_FILES;
    return;
  }
  do {
    names_.emplace_back(found.cFileName);
  } while (FindNextFileA(find, &found));
  complete_ = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
}

bool FolderListing::Covers(const CStdString& path) const {
  if (!complete_) return false;
  const size_t start = NameStart(path);
  // Equal lengths keep subfolders out: with folder "C:\Logs\" (8) the name in "C:\Logs\Old\a.ini"
  // starts at 12.
  if (start != folder_.size() || !StartsWithNoCase(path, folder_)) return false;
  return StartsWithNoCase(path.substr(start), prefix_);
}

bool FolderListing::MayExist(const CStdString& path) const {
  if (!Covers(path)) return true;
  const CStdString name = NameOf(path);
  for (const CStdString& listed : names_) {
    if (listed.EqualsNoCase(name)) return true;
  }
  return false;
}

CStdString FolderListing::FolderOf(const CStdString& path) { return path.substr(0, NameStart(path)); }

CStdString FolderListing::NameOf(const CStdString& path) { return path.substr(NameStart(path)); }
