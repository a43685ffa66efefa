// The simulated machine: its root folder, its layout, the mapping of Windows
// paths into it, and the small per-machine state that tests control.
#include "winapi/posix/Machine.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "winapi/StandIn.h"

namespace standin {
namespace {

// Maps Windows paths to host files below one root folder and keeps the state that the simulated
// calls consult. The root is settled on first use, from SetMachineRoot or the environment, and its
// folders are laid out at that moment. Switches, strings and the module name live in this process
// behind one mutex, whereas path marks and delayed moves are text files under the root's state
// folder, shared by processes that use the same root. Marks are stored as folded host paths: the
// setters map a Windows path first, and the queries expect one already mapped.
const char kModuleDefault[] = "C:\\Setup\\setup.exe";

// The lock covers the other fields. It is not recursive, so code that holds it must not call
// MachineRoot, StatePath or a MapPath that needs the root; RootLocked is the variant for callers
// that already hold it.
struct MachineState {
  std::mutex lock;
  std::string root;  // empty until first use
  std::string moduleFileName = kModuleDefault;
  std::map<unsigned, std::string> strings;
  bool delayedMoveAvailable = true;
  bool diskFull = false;
  bool flushFails = false;
};

MachineState& State() {
  static MachineState* state = new MachineState;  // never destroyed: used at exit
  return *state;
}

// Uses lstat, so a symbolic link counts as present even when its target is missing.
bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Runs whenever a root is chosen, also on a machine that already exists, since MakeDirectories
// accepts folders that are there. The objects and state folders sit beside drive_c, where no path
// with a drive letter leads.
void LayOut(const std::string& root) {
  static const char* const kFolders[] = {
      "drive_c/Windows/system32/spool/drivers/x64",
      "drive_c/Windows/system32/spool/prtprocs/x64",
      "drive_c/Windows/Fonts",
      "drive_c/Windows/Inf",
      "drive_c/Windows/Temp",
      "drive_c/Users/Setup/AppData/Local/Temp",
      "drive_c/Users/Setup/Desktop",
      "drive_c/Users/Public/Desktop",
      "drive_c/ProgramData",
      "drive_c/Program Files/Common Files",
      "drive_c/Setup",
      "objects",
      "state",
  };
  for (const char* folder : kFolders) detail::MakeDirectories(root + "/" + folder);
}

// The caller holds state.lock. An environment variable that is set but empty counts as unset, and
// the choice then stays until SetMachineRoot changes it.
std::string RootLocked(MachineState& state) {
  if (state.root.empty()) {
    const char* env = std::getenv("CORLOG_MACHINE");
    state.root = (env != nullptr && *env != '\0') ? env : kDefaultMachineRoot;
    LayOut(state.root);
  }
  return state.root;
}

std::string StatePath(const char* name) { return MachineRoot() + "/state/" + name; }

// A file that does not exist reads as an empty list, so a fresh machine needs no state files.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Replaces a list whole, through a temporary of this process's own, so that
// a reader never sees it half written.
void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
  }
  ::rename(tmp.c_str(), path.c_str());
}

// Holds a list's lock for a change, so that two processes that change the
// same list at once (a test and the holder it started) lose neither change.
class ListLock {
 public:
  explicit ListLock(const char* list) : fd_(::open(StatePath((std::string(list) + ".lock").c_str()).c_str(),
                                                 O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~ListLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

 private:
  int fd_;
};

// Sets or removes the line of a path in one of the machine's path lists: the
// folded host path, alone or followed by a tab and what is kept for it.
void SetPathLine(const char* list, const std::string& windowsPath, bool on, const std::string& value) {
  std::string key = detail::FoldAscii(MapPath(windowsPath));
  ListLock lock(list);
  std::vector<std::string> kept;
  for (const std::string& line : ReadLines(StatePath(list)))
    if (line.substr(0, line.find('\t')) != key) kept.push_back(line);
  if (on) kept.push_back(value.empty() ? key : key + "\t" + value);
  WriteLines(StatePath(list), kept);
}

// Marks or unmarks a path in one of the machine's path lists.
void SetPathFlag(const char* list, const std::string& windowsPath, bool on) {
  SetPathLine(list, windowsPath, on, std::string());
}

// What a path list keeps for a path; false when the path is not in it.
bool FindPathLine(const char* list, const std::string& hostPath, std::string* value) {
  std::string key = detail::FoldAscii(hostPath);
  for (const std::string& line : ReadLines(StatePath(list))) {
    const size_t tab = line.find('\t');
    if (line.substr(0, tab) != key) continue;
    *value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    return true;
  }
  return false;
}

// Whole paths are compared, so a mark on a folder does not extend to the files in it.
bool HasPathFlag(const char* list, const std::string& hostPath) {
  std::string key = detail::FoldAscii(hostPath);
  for (const std::string& line : ReadLines(StatePath(list)))
    if (key == line) return true;
  return false;
}

// The current directory of the simulated process, a Windows path.
std::string& CurrentDirectory() {
  static std::string* dir = new std::string("C:\\");
  return *dir;
}

}  // namespace

// The root also goes into the environment, so that child processes started later with this
// environment use the same machine. The switches, strings and module name keep their values across
// the change.
void SetMachineRoot(const std::string& root) {
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.root = root;
  ::setenv("CORLOG_MACHINE", root.c_str(), 1);
  LayOut(root);
}

std::string MachineRoot() {
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return RootLocked(state);
}

std::string SystemDirectory() { return "C:\\Windows\\system32"; }
std::string WindowsDirectory() { return "C:\\Windows"; }
std::string TempDirectory() { return "C:\\Users\\Setup\\AppData\\Local\\Temp\\"; }

// Finds the host path in three steps: choose a base folder, reduce the components, then match each
// one to the spelling on disk. With only Setup present, c:\Windows\..\SETUP\a.txt becomes
// drive_c/Setup/a.txt below the root. The file need not exist.
std::string MapPath(const std::string& windowsPath) {
  // A leading slash marks a host path, which passes through unchanged; so a path mapped below an
  // absolute root can be mapped again with the same result.
  if (!windowsPath.empty() && windowsPath[0] == '/') return windowsPath;

  std::string path = windowsPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  // The long-path prefix must go before the test for network paths, since it too starts with two
  // backslashes. \\?\C:\a becomes C:\a.
  if (path.compare(0, 4, "\\\\?\\") == 0) path.erase(0, 4);

  std::string base;  // host folder the components start from
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    // Setting bit 0x20 lowers an ASCII letter: C is 0x43 and becomes 0x63, c. Both spellings thus
    // share one drive folder.
    char letter = static_cast<char>(path[0] | 0x20);
    base = MachineRoot() + "/drive_" + letter;
    pos = 2;
  } else if (path.compare(0, 2, "\\\\") == 0) {
    // Server and share become ordinary folders: \\server\share\a.txt ends as
    // unc/server/share/a.txt.
    base = MachineRoot() + "/unc";
    pos = 2;
  } else if (!path.empty() && path[0] == '\\') {
    // A rooted path without a drive takes the first two characters of the current directory: \Temp
    // while in C:\Setup means C:\Temp.
    return MapPath(CurrentDirectory().substr(0, 2) + path);
  } else {
    std::string cwd = CurrentDirectory();
    if (!cwd.empty() && cwd.back() != '\\') cwd += '\\';
    return MapPath(cwd + path);
  }

  // Split into components, resolving "." and "..".
  std::vector<std::string> parts;
  // pos may equal the size, as after a trailing backslash; that round yields an empty part, which
  // is skipped, and moves pos past the end.
  while (pos <= path.size()) {
    size_t next = path.find('\\', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // At the top there is nothing left to remove and ".." is ignored, so a path cannot climb out
      // of its base folder.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }

  std::string host = base;
  // Stays true while host names something that exists. Once a component is not found, nothing
  // below it can exist, so the remaining parts keep the caller's spelling without a look at the
  // disk.
  bool matching = true;
  for (const std::string& part : parts) {
    std::string chosen = part;
    // An exact spelling wins over one that differs in case; the folder is read only when the exact
    // one is absent, and the first match is taken.
    if (matching && !PathExists(host + "/" + part)) {
      matching = false;
      if (DIR* dir = ::opendir(host.c_str())) {
        while (struct dirent* entry = ::readdir(dir)) {
          if (detail::EqualNoCase(entry->d_name, part)) {
            chosen = entry->d_name;
            matching = true;
            break;
          }
        }
        ::closedir(dir);
      }
    }
    host += "/" + chosen;
  }
  return host;
}

void SetModuleFileName(const std::string& windowsPath) {
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.moduleFileName = windowsPath;
}

// Setting an id again replaces its text. An empty text still makes its block exist for
// FindResourceA, although LoadStringA answers 0 for it.
void SetStringResource(unsigned id, const std::string& text) {
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.strings[id] = text;
}

void ClearStringResources() {
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.strings.clear();
}

void SetInUse(const std::string& windowsPath, bool inUse) {
  SetPathFlag("inuse", windowsPath, inUse);
}

void SetReadLocked(const std::string& windowsPath, bool locked) {
  SetPathFlag("readlocked", windowsPath, locked);
}

void SetHeldByReader(const std::string& windowsPath, bool held) {
  SetPathFlag("crtreader", windowsPath, held);
}

void SetReadFailsAfter(const std::string& windowsPath, long long bytes, DWORD error) {
  SetPathLine("readfails", windowsPath, bytes >= 0, std::to_string(bytes) + "\t" + std::to_string(error));
}

void SetDelayedMoveAvailable(bool available) {
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.delayedMoveAvailable = available;
}

std::vector<std::string> PendingDelayedMoves() { return ReadLines(StatePath("pending-moves")); }

void SetDiskFull(bool full) {
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.diskFull = full;
}

void SetFlushFails(bool fails) {
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.flushFails = fails;
}

namespace detail {

// Works byte by byte without the locale, so the bytes of non-ASCII UTF-8 characters stay as they
// are and the length never changes.
std::string FoldAscii(const std::string& text) {
  std::string folded = text;
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return folded;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && FoldAscii(a) == FoldAscii(b);
}

DWORD SetLastErrorFromErrno(int error) {
  DWORD code;
  switch (error) {
    case 0: code = ERROR_SUCCESS; break;
    case ENOENT: code = ERROR_FILE_NOT_FOUND; break;
    case ENOTDIR: code = ERROR_PATH_NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: code = ERROR_ACCESS_DENIED; break;
    case EEXIST: code = ERROR_ALREADY_EXISTS; break;
    case ENOTEMPTY: code = ERROR_DIR_NOT_EMPTY; break;
    case EBUSY:
    case ETXTBSY: code = ERROR_SHARING_VIOLATION; break;
    case ENOSPC: code = ERROR_DISK_FULL; break;
    case ENAMETOOLONG: code = ERROR_INVALID_NAME; break;
    case ENOMEM: code = ERROR_NOT_ENOUGH_MEMORY; break;
    // Errno values not listed above all arrive as ERROR_INVALID_FUNCTION.
    default: code = ERROR_INVALID_FUNCTION; break;
  }
  ::SetLastError(code);
  return code;
}

DWORD CopyOut(const std::string& text, char* buffer, DWORD size) {
  DWORD length = static_cast<DWORD>(text.size());
  // A null buffer is a size query whatever size says. C:\Windows has 10 characters: size 11 copies
  // it and returns 10, while size 10 leaves the buffer alone and returns 11.
  if (buffer == nullptr || size <= length) return length + 1;
  text.copy(buffer, length);
  buffer[length] = '\0';
  return length;
}

bool IsInUse(const std::string& hostPath) { return HasPathFlag("inuse", hostPath); }

bool IsReadLocked(const std::string& hostPath) { return HasPathFlag("readlocked", hostPath); }

bool IsHeldByReader(const std::string& hostPath) { return HasPathFlag("crtreader", hostPath); }

bool ReadFailsAfter(const std::string& hostPath, long long* bytes, DWORD* error) {
  std::string value;
  if (!FindPathLine("readfails", hostPath, &value)) return false;
  const size_t tab = value.find('\t');
  if (tab == std::string::npos) return false;
  *bytes = std::strtoll(value.c_str(), nullptr, 10);
  *error = static_cast<DWORD>(std::strtoul(value.c_str() + tab + 1, nullptr, 10));
  return true;
}

bool FlushFails() {
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.flushFails;
}

bool DiskFull() {
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.diskFull;
}

bool DelayedMoveAvailable() {
  // A process that a test starts is told by its environment.
  const char* refused = std::getenv("CORLOG_STANDIN_NO_DELAYED_MOVE");
  if (refused != nullptr && std::string(refused) == "1") return false;
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.delayedMoveAvailable;
}

// Reads the whole list, appends one "source|target" line and writes it back, so the lines stay in
// the order in which the moves were requested.
void RecordDelayedMove(const std::string& source, const std::string& target) {
  std::vector<std::string> lines = PendingDelayedMoves();
  lines.push_back(source + "|" + target);
  WriteLines(StatePath("pending-moves"), lines);
}

bool FindString(unsigned id, std::string* text) {
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  auto it = state.strings.find(id);
  if (it == state.strings.end()) return false;
  *text = it->second;
  return true;
}

bool HasStringBlock(unsigned block, unsigned* bytes) {
  // A block holds the strings (block-1)*16 .. (block-1)*16+15, each stored as
  // a 16-bit length and its UTF-16 units.
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Block numbers start at 1; with 0 the unsigned subtraction below would wrap round.
  if (block == 0) return false;
  unsigned first = (block - 1) * 16;
  bool any = false;
  unsigned size = 0;
  for (unsigned id = first; id < first + 16; ++id) {
    auto it = state.strings.find(id);
    // Each of the 16 slots takes its length word even when no string is there. A block that holds
    // only "Hello" has 16 * 2 + 5 * 2 = 42 bytes.
    size += 2;
    if (it != state.strings.end()) {
      any = true;
      size += 2 * static_cast<unsigned>(it->second.size());
    }
  }
  // *bytes is written only for a block with at least one string; otherwise the caller's value
  // stands.
  if (any) *bytes = size;
  return any;
}

bool MakeDirectories(const std::string& hostPath) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // The search starts one past pos, which steps over a leading slash: /a/b creates /a and then
    // /a/b. At the last component find returns npos, substr takes the whole path, and the loop
    // ends after that round.
    pos = hostPath.find('/', pos + 1);
    partial = hostPath.substr(0, pos);
    if (partial.empty()) continue;
    if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

std::string ModuleFileName() {
  MachineState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.moduleFileName;
}

// Returns a reference because SetCurrentDirectoryA assigns through it.
std::string& SimulatedCurrentDirectory() { return CurrentDirectory(); }

}  // namespace detail
}  // namespace standin
