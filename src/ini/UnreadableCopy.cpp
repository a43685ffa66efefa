#include "ini/UnreadableCopy.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "ini/TextFile.h"
#include "winapi/WinApi.h"

namespace {

const char kInfix[] = ".unreadable-";

// The whole file, read as every reader of the logs reads it (a file held for a
// moment is tried again).
bool ReadWhole(const CStdString& path, std::string& bytes) { return TextFile::ReadBytes(path, bytes); }

bool Exists(const CStdString& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A copy already beside the file that holds exactly these bytes; empty if none.
CStdString IdenticalCopy(const CStdString& file, const std::string& bytes) {
  const size_t cut = file.find_last_of("\\/");
  const CStdString folder = cut == CStdString::npos ? CStdString() : CStdString(file.substr(0, cut + 1));
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((file + kInfix + "*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return CStdString();
  CStdString found;
  do {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const unsigned long long size =
        (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size != bytes.size()) continue;
    const CStdString candidate = folder + data.cFileName;
    std::string held;
    if (ReadWhole(candidate, held) && held == bytes) {
      found = candidate;
      break;
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return found;
}

// Writes the bytes under a temporary name, pushed to the disk, and only then
// gives them the copy's name, so that a copy of that name is always whole.
bool WriteCopy(const CStdString& file, const CStdString& copy, const std::string& bytes) {
  const CStdString temporary = file + ".unreadable.tmp";
  FILE* out = winapi::OpenFile(temporary.c_str(), "wb");
  if (out == nullptr) return false;
  bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  written = winapi::CommitFile(out) && written;
  written = std::fclose(out) == 0 && written;
  if (written && MoveFileExA(temporary.c_str(), copy.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  DWORD error = GetLastError();
  DeleteFileA(temporary.c_str());
  SetLastError(error);
  return false;
}

}  // namespace

CStdString UnreadableCopy::NameFor(const CStdString& file) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char stamp[32];
  std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
  return file + kInfix + stamp;
}

bool UnreadableCopy::Keep(const CStdString& file, CStdString& copy) {
  copy.clear();
  std::string bytes;
  if (!ReadWhole(file, bytes)) return !Exists(file);

  copy = IdenticalCopy(file, bytes);
  if (!copy.empty()) return true;

  // Two different contents kept within one second get numbered names.
  const CStdString name = NameFor(file);
  CStdString candidate = name;
  for (int n = 2; Exists(candidate); ++n) {
    if (n > 99) return false;
    candidate = name + "-" + std::to_string(n);
  }
  if (!WriteCopy(file, candidate, bytes)) return false;
  copy = candidate;
  return true;
}
