#include "support/TestMachine.h"

#include "ini/LeftoverCopy.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "diag/DebugLog.h"
#include "system/OSInfo.h"
#include "winapi/WinApi.h"

#ifndef _WIN32
#include <ftw.h>
#include <unistd.h>

#include "winapi/StandIn.h"
#endif

namespace testing_support {
namespace {

std::atomic<int> g_counter{0};

#ifndef _WIN32
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
// FTW_DEPTH visits a directory after its contents, so remove finds it empty, and FTW_PHYS keeps
// the walk from following symbolic links out of the tree. A failed remove returns nonzero, which
// ends the walk there.
void RemoveHostTree(const std::string& path) {
  ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}
#endif

std::string Stripped(std::string dir) {
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

}  // namespace

void MachineTest::SetUp() {
  // Each test detects the system it sets up, not the one a test before it left.
  OSInfo::ForgetDetected();
#ifndef _WIN32
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
  char pattern[] = "/tmp/corlog-test-XXXXXX";
  char* made = ::mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  hostRoot_ = made;
  standin::SetMachineRoot(hostRoot_);
#endif
  scratch_ = TempDirectory() + "\\corlog-test-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(++g_counter);
  // Process ids are reused, so an earlier run may have left a folder of this name, and
  // CreateDirectoryA fails on an existing one.
  DeleteTree(scratch_);
  ASSERT_TRUE(CreateDirectoryA(scratch_.c_str(), nullptr)) << scratch_;
}

void MachineTest::TearDown() {
  DebugLog::SetFileName(nullptr);
  seed_.Restore();
  OSInfo::ForgetDetected();
  DeleteTree(scratch_);
#ifndef _WIN32
  if (!hostRoot_.empty() && std::getenv("CORLOG_KEEP_MACHINE") == nullptr) RemoveHostTree(hostRoot_);
#endif
}

bool ReadBytes(const std::string& path, std::string* bytes) {
  FILE* file = winapi::OpenFile(path.c_str(), "rb");
  if (file == nullptr) return false;
  bytes->clear();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes->append(buffer, n);
  std::fclose(file);
  return true;
}

// A file that cannot be opened gives an empty string, the same as an empty file; the overload
// above tells them apart.
std::string ReadBytes(const std::string& path) {
  std::string bytes;
  ReadBytes(path, &bytes);
  return bytes;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = winapi::OpenFile(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write, and its result counts
  // because it flushes the buffered bytes.
  return std::fclose(file) == 0 && ok;
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DeleteTree(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // DeleteFileA refuses a read-only file, so the attribute is cleared first.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(path.c_str()) != 0;
  }
#ifdef _WIN32
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      // Following "." or ".." would recurse into the same folder or its parent.
      if (name != "." && name != "..") DeleteTree(path + "\\" + name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  return RemoveDirectoryA(path.c_str()) != 0;
#else
  RemoveHostTree(standin::MapPath(path));
  return true;
#endif
}

std::vector<std::string> UnreadableCopies(const std::string& path) {
  std::vector<std::string> copies;
  const size_t cut = path.find_last_of('\\');
  // The search returns bare names, so the folder is put back with its backslash: C:\a\b.log gives
  // C:\a\.
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((path + ".unreadable-*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return copies;
  do {
    copies.push_back(folder + data.cFileName);
  } while (FindNextFileA(find, &data));
  FindClose(find);
  std::sort(copies.begin(), copies.end());
  return copies;
}

bool IsUnreadableCopyName(const std::string& path, const std::string& copy) {
  const std::string prefix = path + ".unreadable-";
  // The stamp is 8 digits, a dash and 6 digits, 15 characters with the dash at index 8. Checking
  // the length first keeps the indexing below in range.
  if (copy.size() != prefix.size() + 15 || copy.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = 0; i < 15; ++i) {
    const char c = copy[prefix.size() + i];
    if (i == 8 ? c != '-' : (c < '0' || c > '9')) return false;
  }
  return true;
}

std::string SystemDirectory() {
  char buffer[MAX_PATH];
  GetSystemDirectoryA(buffer, MAX_PATH);
  return Stripped(buffer);
}

std::string WindowsDirectory() {
  char buffer[MAX_PATH];
  GetWindowsDirectoryA(buffer, MAX_PATH);
  return Stripped(buffer);
}

std::string TempDirectory() {
  char buffer[MAX_PATH];
  GetTempPathA(MAX_PATH, buffer);
  return Stripped(buffer);
}

std::string UniqueObjectName(const std::string& prefix, const std::string& tag) {
  static std::atomic<int> counter{0};
  return prefix + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

DiagnosticCapture::DiagnosticCapture(const std::string& path) : path_(path) {
  DeleteFileA(path_.c_str());
  DebugLog::SetFileName(path_.c_str());
}

DiagnosticCapture::~DiagnosticCapture() { DebugLog::SetFileName(nullptr); }

std::vector<std::string> DiagnosticCapture::Lines() const {
  std::vector<std::string> lines;
  std::string bytes = ReadBytes(path_);
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find("\r\n", start);
    // An unfinished last line still counts: "a\r\nb" gives a and b, while "a\r\n" gives just a.
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool DiagnosticCapture::Has(const std::string& line) const {
  for (const std::string& l : Lines())
    if (l == line) return true;
  return false;
}

void DiagnosticCapture::Clear() { DeleteFileA(path_.c_str()); }

std::string OwnCopy(const std::string& path, const std::string& content, const std::string& base) {
  return content + LeftoverCopy::Footer(path, content, base);
}

}  // namespace testing_support
