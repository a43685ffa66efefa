// The library's recording and query calls measured beside hand-written loops
// that do only the file operations a safe call cannot avoid: take the named
// mutex, read the log, write the new log to a temporary file, flush it,
// replace the log, release. Every method runs in this one process on the same
// files; each figure is the median time of one call, and it counts only when
// the files the method left hold what that work must give (key count,
// sections, CR LF line ends).
//
//   corlog_bench [--tiny] [--only TEXT]
//
// --tiny runs every row at a few items, as a smoke test of the program.
// --only runs just the groups whose size label holds the text ("components",
// "keys", "items"...), for profiling one case; given again, it adds groups.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CorLog.h"
#include "exports/RecordingCycle.h"
#include "winapi/WinApi.h"

#ifdef _WIN32
#include <psapi.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "winapi/StandIn.h"
#endif

namespace {

const char kMutexName[] = "Global\\8FD1B0BE-2E6D-4286-8B48-81FE97526E8D-CorLog";
const DWORD kTimeoutMs = 3000;
const int kComponents = 10;
const int kRecordingExtra = 100;  // keys of the recording log merged by each query

int failures = 0;
std::vector<std::string> only;  // --only: the size labels to run; empty for all

bool Wanted(const std::string& size) {
  if (only.empty()) return true;
  for (const std::string& text : only)
    if (size.find(text) != std::string::npos) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Files, by Windows path. On Windows through the Win32 calls; on the stand-in
// the same operations on the host file the simulated path maps to.

#ifdef _WIN32

std::string SystemDirectory() {
  char buffer[MAX_PATH] = {};
  GetSystemDirectoryA(buffer, MAX_PATH);
  return buffer;
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file, &size) != FALSE;
  bytes.resize(ok ? static_cast<size_t>(size.QuadPart) : 0);
  DWORD got = 0;
  if (ok && !bytes.empty())
    ok = ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size();
  CloseHandle(file);
  return ok;
}

bool WriteHandle(HANDLE file, const std::string& bytes) {
  DWORD written = 0;
  return bytes.empty() ||
         (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
          written == bytes.size());
}

// Temporary file, flush, atomic replace: what a safe writer must do.
bool WriteSafely(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteHandle(file, bytes) && FlushFileBuffers(file);
  CloseHandle(file);
  return ok && MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

bool WritePlain(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteHandle(file, bytes);
  CloseHandle(file);
  return ok;
}

// A file's times, to put back after a write, so that only the bytes tell.
struct Stamp {
  FILETIME created{}, accessed{}, written{};
  bool valid = false;
};

Stamp GetStamp(const std::string& path) {
  Stamp stamp;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return stamp;
  stamp.valid = GetFileTime(file, &stamp.created, &stamp.accessed, &stamp.written) != FALSE;
  CloseHandle(file);
  return stamp;
}

bool PutStamp(const std::string& path, const Stamp& stamp) {
  if (!stamp.valid) return true;
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = SetFileTime(file, &stamp.created, &stamp.accessed, &stamp.written) != FALSE;
  CloseHandle(file);
  return ok;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
void Remove(const std::string& path) { DeleteFileA(path.c_str()); }

// Which file of the volume holds the path: a replace gives it a new one.
std::string Identity(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  BY_HANDLE_FILE_INFORMATION info;
  const bool got = GetFileInformationByHandle(file, &info) != FALSE;
  CloseHandle(file);
  return got ? std::to_string(info.nFileIndexHigh) + ":" + std::to_string(info.nFileIndexLow) : std::string();
}

// Private bytes now, and a sampler of their peak from a second thread (the
// peak counters of some systems are not true peaks).
size_t PrivateBytes() {
  PROCESS_MEMORY_COUNTERS counters;
  counters.cb = sizeof(counters);
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) return 0;
  return counters.PagefileUsage;
}

#else

std::string SystemDirectory() { return standin::SystemDirectory(); }
std::string Host(const std::string& path) { return standin::MapPath(path); }

bool ReadWhole(const std::string& path, std::string& bytes) {
  int fd = ::open(Host(path).c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat info;
  bool ok = ::fstat(fd, &info) == 0;
  bytes.resize(ok ? static_cast<size_t>(info.st_size) : 0);
  size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t got = ::read(fd, &bytes[done], bytes.size() - done);
    if (got <= 0) ok = false;
    else done += static_cast<size_t>(got);
  }
  ::close(fd);
  return ok;
}

bool WriteFd(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

bool WriteSafely(const std::string& path, const std::string& bytes) {
  const std::string target = Host(path);
  const std::string temporary = target + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = WriteFd(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0) return false;
  // The replacement on the disk too, as a write-through replace gives.
  int folder = ::open(target.substr(0, target.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder < 0) return false;
  ok = ::fsync(folder) == 0;
  return ::close(folder) == 0 && ok;
}

bool WritePlain(const std::string& path, const std::string& bytes) {
  int fd = ::open(Host(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = WriteFd(fd, bytes);
  return ::close(fd) == 0 && ok;
}

struct Stamp {
  struct timespec accessed{}, modified{};
  bool valid = false;
};

Stamp GetStamp(const std::string& path) {
  Stamp stamp;
  struct stat info;
  if (::stat(Host(path).c_str(), &info) != 0) return stamp;
  stamp.accessed = info.st_atim;
  stamp.modified = info.st_mtim;
  stamp.valid = true;
  return stamp;
}

bool PutStamp(const std::string& path, const Stamp& stamp) {
  if (!stamp.valid) return true;
  struct timespec times[2] = {stamp.accessed, stamp.modified};
  return ::utimensat(AT_FDCWD, Host(path).c_str(), times, 0) == 0;
}

bool Exists(const std::string& path) { return ::access(Host(path).c_str(), F_OK) == 0; }
void Remove(const std::string& path) { ::unlink(Host(path).c_str()); }

std::string Identity(const std::string& path) {
  struct stat info;
  if (::stat(Host(path).c_str(), &info) != 0) return std::string();
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

size_t PrivateBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmRSS:") == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}

#endif

// The peak of PrivateBytes above its value at the start, sampled from a second thread.
class PeakSampler {
 public:
  PeakSampler() : base_(PrivateBytes()), peak_(base_), stop_(false), thread_([this] { Run(); }) {}
  size_t Stop() {
    stop_ = true;
    thread_.join();
    Sample();
    return peak_ > base_ ? peak_ - base_ : 0;
  }

 private:
  void Sample() { peak_ = std::max(peak_, PrivateBytes()); }
  void Run() {
    while (!stop_) {
      Sample();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  size_t base_;
  size_t peak_;
  std::atomic<bool> stop_;
  std::thread thread_;
};

// ---------------------------------------------------------------------------
// Log texts.

std::string Component(int i) {
  char name[32];
  std::snprintf(name, sizeof(name), "Component%02d", i);
  return name;
}

std::string Item(int component, int i) {
  char name[96];
  std::snprintf(name, sizeof(name), "C:\\Program Files\\Bench\\%s\\bin\\file%07d.dll", Component(component).c_str(), i);
  return name;
}

// The first item of the first component as another writer spells it before
// call i (-1: as the log was made): the letters of its "bin\file" in one of
// 127 patterns of capitals, a new one each call; same length, same key.
std::string Spelling(int i) {
  std::string item = Item(0, 0);
  const size_t at = item.find("\\bin\\file") + 1;
  const int pattern = i < 0 ? 0 : i % 127 + 1;
  int bit = 0;
  for (size_t k = at; k < at + 8; ++k) {
    if (item[k] == '\\') continue;
    if (pattern & (1 << bit++)) item[k] = static_cast<char>(item[k] - 'a' + 'A');
  }
  return item + "=1\r\n";
}

// Changes the log as that writer does before call i. False when the log does
// not hold its change before it: the call before undid it.
bool Respell(std::string& text, int i) {
  const std::string before = Spelling(i - 1);
  const size_t at = text.find(before);
  if (at == std::string::npos) return false;
  text.replace(at, before.size(), Spelling(i));
  return true;
}

// A log of the layout the library writes: "Install" listing the ten
// components, then each component's files section. Item i belongs to
// component i % 10.
std::string MakeLog(int items) {
  std::string text = "[Install]\r\n";
  for (int c = 0; c < kComponents; ++c) text += Component(c) + "=\r\n";
  text += "\r\n";
  for (int c = 0; c < kComponents; ++c) {
    text += "[" + Component(c) + "_Files]\r\n";
    for (int i = c; i < items; i += kComponents) text += Item(c, i) + "=1\r\n";
    text += "\r\n";
  }
  return text;
}

// The recording log that each query merges: one more component with its files.
std::string MakeRecordingExtra() {
  std::string text = "[Install]\r\nExtra=\r\n\r\n[Extra_Files]\r\n";
  for (int i = 0; i < kRecordingExtra; ++i) {
    char line[96];
    std::snprintf(line, sizeof(line), "C:\\Program Files\\Bench\\Extra\\file%05d.dll=1\r\n", i);
    text += line;
  }
  return text + "\r\n";
}

// A tree as wide as it gets: "Install" lists the components, each with one file.
std::string MakeWideTree(int components) {
  std::string text = "[Install]\r\n";
  char name[48];
  for (int c = 0; c < components; ++c) {
    std::snprintf(name, sizeof(name), "Part%05d=\r\n", c);
    text += name;
  }
  text += "\r\n";
  for (int c = 0; c < components; ++c) {
    std::snprintf(name, sizeof(name), "[Part%05d_Files]\r\n", c);
    text += name;
    std::snprintf(name, sizeof(name), "C:\\Parts\\part%05d.dll=1\r\n\r\n", c);
    text += name;
  }
  return text;
}

std::string MakeDriverList(int drivers) {
  std::string text = "[DriverList_Special]\r\n";
  char line[64];
  for (int d = 0; d < drivers; ++d) {
    std::snprintf(line, sizeof(line), "Bench Printer %05d=1\r\n", d);
    text += line;
  }
  return text + "\r\n";
}

// Inserts a key line at the end of a section, before its empty line.
bool InsertKey(std::string& text, const std::string& section, const std::string& line) {
  size_t header = text.find("[" + section + "]\r\n");
  if (header == std::string::npos) return false;
  size_t end = text.find("\r\n\r\n", header);
  if (end == std::string::npos) return false;
  text.insert(end + 2, line + "\r\n");
  return true;
}

struct Shape {
  size_t sections = 0;
  size_t keys = 0;
  bool crlf = true;
};

Shape Measure(const std::string& text) {
  Shape shape;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      shape.crlf = false;  // a last line without its end
      break;
    }
    if (lf == start || text[lf - 1] != '\r') shape.crlf = false;
    size_t length = lf > start ? lf - start - 1 : 0;
    if (length > 0) {
      if (text[start] == '[' && text[start + length - 1] == ']') ++shape.sections;
      else ++shape.keys;
    }
    start = lf + 1;
  }
  if (text.find('\r') != std::string::npos) {
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) shape.crlf = false;
  }
  return shape;
}

// True when the file holds exactly that many sections and keys, in CR LF lines.
bool Check(const std::string& what, const std::string& path, size_t sections, size_t keys) {
  std::string text;
  if (!ReadWhole(path, text)) {
    std::printf("CHECK FAILED %s: %s cannot be read\n", what.c_str(), path.c_str());
    ++failures;
    return false;
  }
  // A safe write leaves no temporary file and no copy beside the log.
  for (const char* suffix : {".tmp", ".new"}) {
    if (Exists(path + suffix)) {
      std::printf("CHECK FAILED %s: %s%s is left beside it\n", what.c_str(), path.c_str(), suffix);
      ++failures;
      return false;
    }
  }
  Shape shape = Measure(text);
  if (shape.sections != sections || shape.keys != keys || !shape.crlf) {
    std::printf("CHECK FAILED %s: %s has %zu sections, %zu keys%s (expected %zu, %zu)\n", what.c_str(),
                path.c_str(), shape.sections, shape.keys, shape.crlf ? "" : ", not all CR LF", sections, keys);
    ++failures;
    return false;
  }
  return true;
}

bool CheckGone(const std::string& what, const std::string& path) {
  if (!Exists(path)) return true;
  std::printf("CHECK FAILED %s: %s still exists\n", what.c_str(), path.c_str());
  ++failures;
  return false;
}

// ---------------------------------------------------------------------------
// Timing.

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  size_t n = samples.size();
  return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// One method of a group: prepare runs untimed before each call, call is timed.
struct Method {
  std::string name;
  std::function<void(int)> prepare;
  std::function<bool(int)> call;    // the one part that is timed
  std::function<bool(int)> settle;  // after each call, untimed: checks and takes back its files
  std::function<bool()> check;      // after the last call: the files are as the work must leave them
  // On the stand-in, the file calls of the method's last call (which the
  // stand-in describes, at a cost that weighs on that one sample only): false
  // when they are not those its work must make. The hand-written methods
  // work on the host files directly and have none.
  std::function<bool(const std::vector<std::string>&)> audit;
  std::vector<double> samples;
  bool ok = true;
};

// How many of the described file calls begin with the text.
size_t CountCalls(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&call](const std::string& described) {
    return described.compare(0, call.size(), call) == 0;
  }));
}

// An audit of a call that must flush and replace the log once when it
// changes it, and neither flush nor replace anything when it does not.
std::function<bool(const std::vector<std::string>&)> OneFlushPerWrite(const std::string& name, bool writes) {
  return [name, writes](const std::vector<std::string>& calls) {
    const size_t flushes = CountCalls(calls, "FlushFileBuffers ");
    const size_t replaces = CountCalls(calls, "MoveFileExA ");
    const size_t expected = writes ? 1 : 0;
    if (flushes == expected && replaces == expected) return true;
    std::printf("CHECK FAILED %s: %zu flushes and %zu replaces where %zu of each are due\n", name.c_str(), flushes,
                replaces, expected);
    ++failures;
    return false;
  };
}

// Runs the methods in turn, a block of calls each per round, so that whatever
// else the machine does at a time weighs on every method alike. A block of
// several calls lets a method see its own file unchanged from call to call,
// as one setup program recording item after item does.
void RunRounds(std::vector<Method>& methods, int calls, int block) {
  for (int done = 0; done < calls; done += block) {
    for (Method& m : methods) {
      for (int i = done; i < done + block && i < calls; ++i) {
        m.prepare(i);
#ifndef _WIN32
        const bool audited = m.audit != nullptr && i == calls - 1;
        if (audited) standin::FailFileCall(0, 0);  // counts and describes, fails nothing
#endif
        Clock::time_point start = Clock::now();
        bool ok = m.call(i);
        Clock::time_point end = Clock::now();
#ifndef _WIN32
        if (audited) {
          const std::vector<std::string> described = standin::FaultCalls();
          standin::DisarmFaults();
          if (!m.audit(described)) ok = false;
        }
#endif
        if (m.settle && !m.settle(i)) ok = false;
        if (!ok) m.ok = false;
        m.samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
      }
    }
  }
}

struct Row {
  std::string group;
  std::string size;
  std::string method;
  double micros;
  double reference;  // the floor of the group, 0 for the floor itself
  bool checked;
};

std::vector<Row> rows;

void AddRow(const std::string& group, const std::string& size, const std::string& method, double micros,
            double reference, bool checked) {
  rows.push_back(Row{group, size, method, micros, reference, checked});
  std::fflush(stdout);
}

// The names in the folder of the logs that begin with "CorFiles.": one
// listing tells which of the logs, the legacy file and the copies of an
// interrupted write are there, where a lookup of each name that is missing
// would scan the folder once for each. False when the folder cannot be listed.
bool ListLogs(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + "\\CorFiles.*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    names->push_back(found.cFileName);
  } while (FindNextFileA(find, &found));
  const bool whole = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(find);
  return whole;
}

// The hand-written safe cycle: one new key in the component's section.
//
// Each cycle opens the named mutex and closes it again, as each call of the
// library must: a handle kept between calls keeps the mutex in being, so a
// peer that ended while holding it would fail the next call as abandoned,
// where without one the mutex goes with its last handle and the next call
// finds a new one. (Kept open, it would save two round trips to the system,
// about 25 us of a 1 ms cycle under Wine.)
class SafeWriter {
 public:
  // Holds the mutex for one cycle.
  class Lock {
   public:
    Lock() : mutex_(CreateMutexA(nullptr, FALSE, kMutexName)) {
      held_ = mutex_ != nullptr && WaitForSingleObject(mutex_, kTimeoutMs) == WAIT_OBJECT_0;
    }
    ~Lock() {
      if (held_) ReleaseMutex(mutex_);
      if (mutex_ != nullptr) CloseHandle(mutex_);
    }
    bool held() const { return held_; }

   private:
    HANDLE mutex_;
    bool held_;
  };

  // With lookUpCopy, the cycle first asks whether a complete copy of an
  // interrupted write ("F.new") lies beside the log, as every reader of the
  // log must before it reads; that lookup is all it adds.
  bool Record(const std::string& log, const std::string& section, const std::string& key,
              bool lookUpCopy = false) {
    Lock lock;
    std::string text;
    return lock.held() && !(lookUpCopy && Exists(log + ".new")) && ReadWhole(log, text) &&
           InsertKey(text, section, key + "=1") && WriteSafely(log, text);
  }
  // The same with the lookup, lean: the log is read into a buffer kept from
  // call to call and the key goes in in place, so no call takes a fresh heap
  // block or copies the text.
  bool RecordLean(const std::string& log, const std::string& section, const std::string& key) {
    Lock lock;
    return lock.held() && !Exists(log + ".new") && ReadWhole(log, text_) && InsertKey(text_, section, key + "=1") &&
           WriteSafely(log, text_);
  }
  // Reads the log and writes it back whole, unchanged: the cycle of a call
  // that rewrites a log it does not change.
  bool Rewrite(const std::string& log) {
    Lock lock;
    std::string text;
    return lock.held() && ReadWhole(log, text) && WriteSafely(log, text);
  }
  // Merges the recording log's sections into the consolidated log in one
  // pass: keys of a section both hold go to the end of the consolidated one,
  // other sections are appended. Then the recording log goes. With the
  // listing, the cycle first lists which logs are there (ListLogs), as a
  // query must before it reads: the legacy file and the copies of an
  // interrupted write are looked for too.
  bool Merge(const std::string& consolidated, const std::string& recording, bool listing = false) {
    Lock lock;
    std::string text, extra;
    std::vector<std::string> names;
    bool ok = lock.held() && (!listing || ListLogs(consolidated.substr(0, consolidated.rfind('\\')), &names)) &&
              ReadWhole(consolidated, text) && ReadWhole(recording, extra);
    // The recording log's sections: section line -> its key lines.
    struct Keys {
      std::string lines;
      bool placed = false;
    };
    std::map<std::string, Keys> added;
    std::vector<std::string> order;
    std::string* current = nullptr;
    for (size_t start = 0; ok && start < extra.size();) {
      size_t end = extra.find("\r\n", start);
      if (end == std::string::npos) end = extra.size();
      if (end > start) {
        if (extra[start] == '[') {
          std::string header(extra, start, end - start);
          if (added.find(header) == added.end()) order.push_back(header);
          current = &added[header].lines;
        } else if (current != nullptr) {
          current->append(extra, start, end + 2 - start);
        }
      }
      start = end + 2;
    }
    // One walk of the consolidated log, each section's new keys before its empty line.
    std::string out;
    out.reserve(text.size() + extra.size());
    std::string* pending = nullptr;
    for (size_t start = 0; ok && start < text.size();) {
      size_t end = text.find("\r\n", start);
      if (end == std::string::npos) end = text.size();
      if (end == start) {
        if (pending != nullptr) out += *pending;
        pending = nullptr;
      } else if (text[start] == '[') {
        auto it = added.find(std::string(text, start, end - start));
        if (it != added.end()) {
          pending = &it->second.lines;
          it->second.placed = true;
        }
      }
      out.append(text, start, end + 2 - start);
      start = end + 2;
    }
    for (const std::string& header : order) {
      const Keys& keys = added[header];
      if (!keys.placed) out += header + "\r\n" + keys.lines + "\r\n";
    }
    return ok && WriteSafely(consolidated, out) && DeleteFileA(recording.c_str());
  }

 private:
  std::string text_;  // the lean cycle's buffer
};

// ---------------------------------------------------------------------------
// The rows.

struct Sizes {
  std::vector<int> recordingItems;
  int recordingCalls;
  std::vector<int> consolidationKeys;
  int consolidationCalls;
  int wide;  // components below "Install", and drivers
  int bulk;  // items of the log, and items recorded in one cycle
  int bulkCalls;
};

std::string Count(int n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return digits;
}

// Every method works on its own copy of the log: the copy is put in place
// before each call and taken back after it, untimed.
void Recording(const Sizes& sizes, const std::string& usr) {
  SafeWriter safe;
  for (int items : sizes.recordingItems) {
    const std::string start = MakeLog(items);
    const std::string size = Count(items) + " items";
    if (!Wanted(size)) continue;
    const size_t sections = 1 + kComponents;
    const size_t keys = kComponents + static_cast<size_t>(items) + static_cast<size_t>(sizes.recordingCalls);
    // Item numbers go on after the log's own, so every call adds a key.
    auto component = [items](int i) { return (items + i) % kComponents; };
    auto item = [items, component](int i) { return Item(component(i), items + i); };

    std::vector<Method> methods;
    std::vector<std::string> copies;
    std::vector<Stamp> stamps;
    std::vector<std::string> identities;  // of the log before each method's call
    // added: whether each call adds a key (an item recorded again adds none);
    // safe: whether a call that changes the log must replace it whole (a new
    // file) and one that does not must leave the very file in place.
    auto add = [&](const std::string& name, std::function<bool(int)> call, bool foreign, bool added = true,
                   bool safe = true) {
      size_t index = methods.size();
      copies.push_back(start);
      stamps.push_back(Stamp());
      identities.push_back(std::string());
      Method m;
      m.name = name;
      m.prepare = [&, index, foreign](int i) {
        // The file as this method left it, with the times it had then.
        std::string& copy = copies[index];
        bool ok = WritePlain(usr, copy) && PutStamp(usr, stamps[index]);
        if (foreign) {
          // Another writer changes a key in place at the same length (the
          // letter case of one folder name, back and forth) and puts every
          // time of the file back, so that only the bytes tell that it
          // changed: a call that trusted size or time would undo it.
          ok = ok && Respell(copy, i) && WritePlain(usr, copy) && PutStamp(usr, stamps[index]);
        }
        identities[index] = Identity(usr);
        if (!ok) methods[index].ok = false;
      };
      m.call = call;
      m.settle = [&, index, name, added, safe](int) {
        // Taken back at once, untimed: the next method needs the file.
        stamps[index] = GetStamp(usr);
        bool ok = ReadWhole(usr, copies[index]);
        if (safe && (Identity(usr) != identities[index]) != added) {
          std::printf("CHECK FAILED %s %s: the log was %s\n", name.c_str(), size.c_str(),
                      added ? "changed without a replace" : "written though nothing changed");
          ++failures;
          ok = false;
        }
        return ok;
      };
      m.check = [&, index, name, foreign, added] {
        WritePlain(usr, copies[index]);
        size_t expected = keys - (added ? 0 : static_cast<size_t>(sizes.recordingCalls));
        // The other writer's last change must have been kept.
        if (foreign && copies[index].find(Spelling(sizes.recordingCalls - 1)) == std::string::npos) {
          std::printf("CHECK FAILED %s %s: the other writer's change was undone\n", name.c_str(), size.c_str());
          ++failures;
          return false;
        }
        return Check(name + " " + size, usr, sections, expected);
      };
      methods.push_back(m);
    };
    add("safe cycle (hand-written)",
        [&](int i) { return safe.Record(usr, Component(component(i)) + "_Files", item(i)); }, false);
    add("safe cycle + interrupted-write lookup",
        [&](int i) { return safe.Record(usr, Component(component(i)) + "_Files", item(i), true); }, false);
    add("the same, lean (buffers kept)",
        [&](int i) { return safe.RecordLean(usr, Component(component(i)) + "_Files", item(i)); }, false);
#ifdef _WIN32
    add("WritePrivateProfileStringA",
        [&](int i) {
          return WritePrivateProfileStringA((Component(component(i)) + "_Files").c_str(), item(i).c_str(), "1",
                                            usr.c_str()) != 0;
        },
        false, true, false);  // writes in place: no safe writer, a reference only
#endif
    add("AddFile", [&](int i) { return AddFile(Component(component(i)).c_str(), item(i).c_str()) == 1; }, false);
    methods.back().audit = OneFlushPerWrite("AddFile " + size, true);
    add("AddFile after another writer's change",
        [&](int i) { return AddFile(Component(component(i)).c_str(), item(i).c_str()) == 1; }, true);
    methods.back().audit = OneFlushPerWrite("AddFile after another writer's change " + size, true);
    // A repair or reinstall: the item is in the log already (one of its own).
    add("AddFile of an item already recorded",
        [&](int i) {
          const int n = i % items;  // item n belongs to component n % 10
          return AddFile(Component(n % kComponents).c_str(), Item(n % kComponents, n).c_str()) == 1;
        },
        false, false);
    methods.back().audit = OneFlushPerWrite("AddFile of an item already recorded " + size, false);

    RunRounds(methods, sizes.recordingCalls, 5);
    // The floor: the cycle with the lookup, the file operations every
    // recording must make.
    const Method& floor = methods[1];
    const double reference = Median(floor.samples);
    for (Method& m : methods) {
      bool ok = m.check() && m.ok;
      AddRow("recording", size, m.name, Median(m.samples), &m == &floor ? 0 : reference, ok);
    }
  }
  Remove(usr);
}

// A list recorded in one cycle, as "corlog add-file C --from LIST" and
// "corlog record --from LIST" record it (through the very cycle they call),
// beside one AddFile cycle on a log of the same size. Each list call starts
// from the log of `bulk` items and adds `bulk` more; AddFile goes on in its
// own copy of the log, as a setup program recording item after item does.
void Bulk(const Sizes& sizes, const std::string& usr) {
  const int items = sizes.bulk;
  const std::string size = "bulk " + Count(items) + " items";
  if (!Wanted(size)) return;
  const std::string start = MakeLog(items);
  const size_t sections = 1 + kComponents;
  std::vector<RecordingCycle::Entry> entries;
  for (int i = 0; i < items; ++i) {
    const int c = (items + i) % kComponents;
    entries.push_back(RecordingCycle::Entry::OfItem(1, Component(c).c_str(), Item(c, items + i).c_str(), ""));
  }
  std::string single = start;  // AddFile's copy of the log
  Stamp singleStamp;
  std::vector<Method> methods(2);
  methods[0].name = "AddFile (one item, for the ratio)";
  methods[0].prepare = [&](int) {
    if (!WritePlain(usr, single) || !PutStamp(usr, singleStamp)) methods[0].ok = false;
  };
  methods[0].call = [&](int i) {
    const int c = (2 * items + i) % kComponents;
    return AddFile(Component(c).c_str(), Item(c, 2 * items + i).c_str()) == 1;
  };
  methods[0].settle = [&](int) {
    singleStamp = GetStamp(usr);
    return ReadWhole(usr, single);
  };
  methods[0].check = [&] {
    WritePlain(usr, single);
    return Check("AddFile " + size, usr, sections, kComponents + static_cast<size_t>(items + sizes.bulkCalls));
  };
  methods[1].name = "the list in one cycle (corlog --from)";
  methods[1].prepare = [&](int) {
    if (!WritePlain(usr, start)) methods[1].ok = false;
  };
  methods[1].call = [&](int) {
    return RecordingCycle::RecordAll(entries).reason() == RecordingResult::Reason::Recorded;
  };
  methods[1].settle = [&](int) {
    return Check("list " + size, usr, sections, kComponents + 2 * static_cast<size_t>(items));
  };
  methods[1].audit = OneFlushPerWrite("list " + size, true);
  methods[1].check = [] { return true; };
  RunRounds(methods, sizes.bulkCalls, 5);
  const double reference = Median(methods[0].samples);
  for (Method& m : methods) {
    const bool ok = m.check() && m.ok;
    AddRow("recording", size, m.name, Median(m.samples), &m == &methods[0] ? 0 : reference, ok);
  }
  Remove(usr);
}

struct QueryCase {
  std::string size;
  std::string consolidated;  // content of the consolidated log before each call
  size_t sections;           // after the merge
  size_t keys;
};

// One group of query rows: the safe merge, then the queries, each call on the
// same two files, put in place before it.
void Queries(const QueryCase& q, int calls, const std::string& usr, const std::string& ulf,
             const char* installed, int installedAnswer, int drivers, bool withInstalled,
             bool withDrivers) {
  if (!Wanted(q.size)) return;
  SafeWriter safe;
  const std::string extra = MakeRecordingExtra();
  std::vector<Method> methods;
  // answer, when given, checks what the call gave, untimed.
  auto add = [&](const std::string& name, std::function<bool(int)> call, std::function<bool()> answer = nullptr) {
    Method m;
    m.name = name;
    m.prepare = [&](int) {
      WritePlain(ulf, q.consolidated);
      WritePlain(usr, extra);
    };
    m.call = call;
    m.settle = [&, name, answer](int) {
      bool ok = answer == nullptr || answer();
      ok = Check(name + " " + q.size, ulf, q.sections, q.keys) && ok;
      return CheckGone(name + " " + q.size, usr) && ok;
    };
    methods.push_back(m);
  };
  add("safe merge (hand-written)", [&](int) { return safe.Merge(ulf, usr); });
  add("safe merge + log listing", [&](int) { return safe.Merge(ulf, usr, true); });
  if (withInstalled) {
    add("IsInstalled", [&](int) { return IsInstalled(installed) == installedAnswer; });
    methods.back().audit = OneFlushPerWrite("IsInstalled " + q.size, true);
  }
  char* names = nullptr;  // the last list, counted and released untimed
  if (withDrivers) {
    add("GetAllDriverNamesEx", [&](int) { return (names = GetAllDriverNamesEx(nullptr, 0)) != nullptr; },
        [&] {
          if (names == nullptr) return false;
          int lines = static_cast<int>(std::count(names, names + std::strlen(names), '\n'));
          CorLogFree(names);
          names = nullptr;
          return lines == drivers;
        });
    methods.back().audit = OneFlushPerWrite("GetAllDriverNamesEx " + q.size, true);
  }
  RunRounds(methods, calls, 1);
  // The floor: the merge with the listing, the file operations every query
  // must make.
  const Method& floor = methods[1];
  const double reference = Median(floor.samples);
  for (Method& m : methods)
    AddRow("consolidation", q.size, m.name, Median(m.samples), &m == &floor ? 0 : reference, m.ok);
  Remove(ulf);
  Remove(usr);
}

// A query with nothing to merge (the consolidated log as a first query left
// it, no recording log), beside the hand-written cycle that reads the log and
// writes it back unchanged.
void NothingToMerge(const QueryCase& q, int calls, const std::string& usr, const std::string& ulf) {
  const std::string size = q.size + ", merged";
  if (!Wanted(size)) return;
  WritePlain(ulf, q.consolidated);
  WritePlain(usr, MakeRecordingExtra());
  if (IsInstalled("Component03") != 1) ++failures;
  std::string merged;
  ReadWhole(ulf, merged);
  SafeWriter safe;
  std::vector<Method> methods;
  auto add = [&](const std::string& name, std::function<bool(int)> call) {
    Method m;
    m.name = name;
    m.prepare = [&](int) { WritePlain(ulf, merged); };
    m.call = call;
    m.settle = [&, name](int) {
      std::string now;
      return ReadWhole(ulf, now) && now == merged && Check(name + " " + size, ulf, q.sections, q.keys) &&
             CheckGone(name + " " + size, usr);
    };
    methods.push_back(m);
  };
  add("rewrite of the log (hand-written)", [&](int) { return safe.Rewrite(ulf); });
  add("IsInstalled again, nothing to merge", [&](int) { return IsInstalled("Component03") == 1; });
  methods.back().audit = OneFlushPerWrite("IsInstalled again " + size, false);
  RunRounds(methods, calls, 1);
  double reference = Median(methods[0].samples);
  for (Method& m : methods)
    AddRow("consolidation", size, m.name, Median(m.samples), &m == &methods[0] ? 0 : reference, m.ok);
  Remove(ulf);
  Remove(usr);
}

void Consolidation(const Sizes& sizes, const std::string& usr, const std::string& ulf) {
  for (int keys : sizes.consolidationKeys) {
    QueryCase q{Count(keys) + " keys", MakeLog(keys), 2 + kComponents,
                static_cast<size_t>(keys + kComponents + 1 + kRecordingExtra)};
    Queries(q, sizes.consolidationCalls, usr, ulf, "Component03", 1, 0, true, true);
    NothingToMerge(q, sizes.consolidationCalls, usr, ulf);
  }
  const int wide = sizes.wide;
  QueryCase tree{Count(wide) + " components", MakeWideTree(wide), static_cast<size_t>(wide) + 2,
                 static_cast<size_t>(2 * wide + 1 + kRecordingExtra)};
  // A component that is nowhere: the whole tree is walked.
  Queries(tree, sizes.consolidationCalls, usr, ulf, "Absent", 0, 0, true, false);
  QueryCase list{Count(wide) + " drivers", MakeDriverList(wide), 3,
                 static_cast<size_t>(wide + 1 + kRecordingExtra)};
  Queries(list, sizes.consolidationCalls, usr, ulf, "Absent", 0, wide, false, true);
}

// Memory, measured first, before the other rows have grown the heap: the
// peak of one consolidation of the largest log, what the library holds after
// it, and what it holds after a series of recordings into a log of that size.
// Each figure is private bytes above those before the call, over the log's size.
void Memory(int keys, int recordings, const std::string& usr, const std::string& ulf) {
  const std::string log = MakeLog(keys);
  WritePlain(ulf, log);
  WritePlain(usr, MakeRecordingExtra());
  const size_t before = PrivateBytes();
  PeakSampler sampler;
  int answer = IsInstalled("Component03");
  const size_t peak = sampler.Stop();
  const size_t after = PrivateBytes();
  const size_t held = after > before ? after - before : 0;
  bool ok = answer == 1;
  std::string text;
  ok = ReadWhole(ulf, text) && ok;
  ok = Check("memory " + Count(keys), ulf, 2 + kComponents,
             static_cast<size_t>(keys + kComponents + 1 + kRecordingExtra)) && ok;
  const double megabytes = text.size() / 1048576.0;
  std::printf("memory of IsInstalled at %s keys, log of %.2f MB: peak %.2f MB (%.2fx), held after %.2f MB (%.2fx)%s\n",
              Count(keys).c_str(), megabytes, peak / 1048576.0,
              text.empty() ? 0.0 : static_cast<double>(peak) / text.size(), held / 1048576.0,
              text.empty() ? 0.0 : static_cast<double>(held) / text.size(), ok ? "" : "  (NOT CHECKED)");
  Remove(ulf);

  // Recordings into a log of that size, item after item, as a setup program
  // records them; what is held is read after the last.
  WritePlain(usr, log);
  const size_t start = PrivateBytes();
  size_t most = 0;
  bool recorded = true;
  for (int i = 0; i < recordings; ++i) {
    const int c = (keys + i) % kComponents;
    recorded = AddFile(Component(c).c_str(), Item(c, keys + i).c_str()) == 1 && recorded;
    const size_t now = PrivateBytes();
    most = std::max(most, now > start ? now - start : 0);
  }
  const size_t end = PrivateBytes();
  const size_t kept = end > start ? end - start : 0;
  text.clear();
  recorded = ReadWhole(usr, text) && recorded;
  recorded = Check("memory AddFile " + Count(keys), usr, 1 + kComponents,
                   static_cast<size_t>(keys + kComponents + recordings)) && recorded;
  if (!recorded) ++failures;
  std::printf("memory of %d AddFile calls into a log of %.2f MB: held after %.2f MB (%.2fx), most between calls "
              "%.2f MB (%.2fx)%s\n",
              recordings, text.size() / 1048576.0, kept / 1048576.0,
              text.empty() ? 0.0 : static_cast<double>(kept) / text.size(), most / 1048576.0,
              text.empty() ? 0.0 : static_cast<double>(most) / text.size(), recorded ? "" : "  (NOT CHECKED)");
  Remove(usr);
}

void PrintTable() {
  std::printf("\n%-14s %-18s %-40s %12s %8s  %s\n", "group", "size", "method", "us/call", "ratio", "files");
  for (const Row& row : rows) {
    char ratio[16] = "";
    if (row.reference > 0) std::snprintf(ratio, sizeof(ratio), "%.2fx", row.micros / row.reference);
    std::printf("%-14s %-18s %-40s %12.0f %8s  %s\n", row.group.c_str(), row.size.c_str(), row.method.c_str(),
                row.micros, ratio, row.checked ? "checked" : "FAILED");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool tiny = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tiny") == 0) {
      tiny = true;
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
      only.push_back(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: corlog_bench [--tiny] [--only TEXT]\n");
      return 2;
    }
  }
#ifndef _WIN32
  // A simulated machine of its own, removed at the end.
  char pattern[] = "/tmp/corlog-bench.XXXXXX";
  const char* root = ::mkdtemp(pattern);
  if (root == nullptr) return 1;
  standin::SetMachineRoot(root);
#endif

  Sizes sizes;
  if (tiny) {
    sizes = Sizes{{10, 100}, 3, {100}, 2, 100, 20, 3};
  } else {
    sizes = Sizes{{100, 1000, 5000, 20000}, 25, {1000, 10000, 50000}, 15, 16000, 1000, 25};
  }
  const std::string dir = SystemDirectory();
  const std::string usr = dir + "\\CorFiles.usr";
  const std::string ulf = dir + "\\CorFiles.ulf";
  Remove(usr);
  Remove(ulf);

  std::printf("corlog_bench%s: system directory %s\n", tiny ? " --tiny" : "", dir.c_str());
  if (only.empty() || Wanted("memory")) Memory(sizes.consolidationKeys.back(), tiny ? 5 : 100, usr, ulf);
  Recording(sizes, usr);
  Bulk(sizes, usr);
  Consolidation(sizes, usr, ulf);
  PrintTable();

#ifndef _WIN32
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
#endif
  if (failures != 0) {
    std::printf("\n%d check(s) failed: the figures above marked FAILED do not count\n", failures);
    return 1;
  }
  return 0;
}
