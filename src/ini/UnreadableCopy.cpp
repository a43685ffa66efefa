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
    // In a do-while, continue goes to the FindNextFileA test, so skipping an entry still moves on.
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
// False with the error code the failed call left.
bool WriteCopy(const CStdString& file, const CStdString& copy, const std::string& bytes, DWORD* error) {
  const CStdString temporary = file + ".unreadable.tmp";
  FILE* out = winapi::OpenFile(temporary.c_str(), "wb");
  if (out == nullptr) {
    *error = GetLastError();
    return false;
  }
  bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  written = winapi::CommitFile(out) && written;
  written = std::fclose(out) == 0 && written;
  if (written && MoveFileExA(temporary.c_str(), copy.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  // The code of the write, the flush, the close or the rename that failed,
  // taken before the temporary file goes.
  *error = GetLastError();
  DeleteFileA(temporary.c_str());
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

bool UnreadableCopy::Keep(const CStdString& file, CStdString& copy, DWORD* error) {
  copy.clear();
  *error = ERROR_SUCCESS;
  std::string bytes;
  bool present = false;
  const FileResult read = TextFile::ReadWhole(file, bytes, &present);
  if (!read.Ok() || !present) {
    if (!Exists(file)) return true;
    // Not read, yet there: held, or it came back after the read found none.
    *error = read.Ok() ? ERROR_FILE_NOT_FOUND : read.error;
    return false;
  }

  copy = IdenticalCopy(file, bytes);
  if (!copy.empty()) return true;

  // Two different contents kept within one second get numbered names.
  const CStdString name = NameFor(file);
  CStdString candidate = name;
  for (int n = 2; Exists(candidate); ++n) {
    if (n > 99) {
      *error = ERROR_FILE_EXISTS;  // every name of this second is taken
      return false;
    }
    candidate = name + "-" + std::to_string(n);
  }
  if (!WriteCopy(file, candidate, bytes, error)) return false;
  copy = candidate;
  return true;
}
