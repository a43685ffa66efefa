#include "system/PathObject.h"

#include <algorithm>

#include "winapi/WinApi.h"

namespace {

struct SplitParts {
  CStdString drive;
  CStdString folder;
  CStdString name;
  CStdString extension;
};

// _splitpath with its parts as texts; false when a part would not fit the
// run-time's fixed part sizes. Such a text is no usable path, and the run-time
// versions differ on it (one cuts the part short, silently naming another
// path; another empties every part), so it is refused before the call.
bool SplitPath(const CStdString& path, SplitParts& parts) {
  size_t start = (path.size() >= 2 && path[1] == ':') ? 2 : 0;
  size_t lastSeparator = path.find_last_of("\\/");
  size_t nameStart = (lastSeparator == CStdString::npos || lastSeparator < start) ? start : lastSeparator + 1;
  if (nameStart - start >= _MAX_DIR || path.size() - nameStart >= _MAX_FNAME) return false;

  char drive[_MAX_DRIVE] = {};
  char folder[_MAX_DIR] = {};
  char name[_MAX_FNAME] = {};
  char extension[_MAX_EXT] = {};
  _splitpath(path.c_str(), drive, folder, name, extension);
  parts.drive = drive;
  parts.folder = folder;
  parts.name = name;
  parts.extension = extension;
  return true;
}

}  // namespace

void PathObject::SetDirectory(const CStdString& directory) {
  directory_ = directory;
  std::replace(directory_.begin(), directory_.end(), '/', '\\');
  if (!directory_.empty() && directory_.back() == '\\') directory_.pop_back();
}

CStdString PathObject::FullPath() const {
  if (fileName_.empty()) return directory_;
  return directory_ + "\\" + fileName_;
}

void PathObject::AppendDirectory(const CStdString& subfolder) {
  if (subfolder.empty()) return;
  CStdString part = subfolder;
  std::replace(part.begin(), part.end(), '/', '\\');
  if (part.front() != '\\') part.insert(part.begin(), '\\');
  SetDirectory(directory_ + part);
}

PathObject PathObject::ParentDirectory() const {
  PathObject parent;
  if (directory_.empty()) return parent;
  SplitParts parts;
  if (!SplitPath(directory_, parts)) return parent;
  parent.SetDirectory(parts.drive + parts.folder);
  return parent;
}

bool PathObject::SetFromFullPath(const CStdString& fullPath) {
  CStdString text = fullPath;
  text.Trim();
  if (text.empty()) return false;
  SplitParts parts;
  if (!SplitPath(text, parts)) return false;
  SetDirectory(parts.drive + parts.folder);
  fileName_ = parts.name + parts.extension;
  return true;
}

bool PathObject::Exists() const {
  if (fileName_.empty()) return false;
  return GetFileAttributesA(FullPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}
