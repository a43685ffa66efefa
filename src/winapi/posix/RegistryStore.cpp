// The simulated machine's registry store and its file.
//
// File layout (one record a line, fields separated by tabs; names escaped as
// %XX for '%' and control bytes):
//   CorLog registry 1
//   next <next free key id>
//   key <id> <full path, e.g. HKLM\SOFTWARE\Classes>
//   value <name> <type in decimal> <data in hexadecimal>
// Keys come parents first; value lines belong to the key line above them.
#include "winapi/posix/RegistryStore.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "winapi/posix/Machine.h"

namespace standin {
namespace detail {
namespace {

// Holds a tree of registry keys and values in memory and moves it to and from a tab-separated text
// file. Control enters through Transact, which takes a file lock, picks the cached tree or builds
// one with Parse or LayOutNewMachine, hands it to the callback, and writes the result of Serialize
// back if the dirty flag is set. Nodes own their subkeys, while an id map holds bare pointers to
// the same nodes, so the tree and the map must change together. Escaping keeps tabs and newlines
// inside names from breaking the line format.
const char kHeader[] = "CorLog registry 1";

// Windows orders key names by their upper-case form.
int CompareKeyNames(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  // Folding to upper case rather than lower matters for the characters between the two ranges:
  // "ab" sorts before "a_" because 'B' is 0x42 and '_' is 0x5F, while a lower-case 'b' (0x62)
  // would sort after it. Bytes outside a-z are compared as they are, unsigned.
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return x < y ? -1 : 1;
  }
  // One name is a prefix of the other here, and the shorter sorts first.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// A tab becomes "%09" and "50%" becomes "50%25". Backslashes pass through, so SerializeKey has to
// escape each path component by itself and put the separators in.
std::string Escape(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '%') {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Takes both cases, since Escape writes upper-case digits and ToHex lower-case ones; -1 marks any
// other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// On failure out may already hold part of the text, so callers must drop it when this returns
// false.
bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    // Both digits must be present: "%4" has size 2, so at i = 0 the test 2 >= 2 rejects it, while
    // "%41" passes.
    if (i + 2 >= text.size()) return false;
    int hi = HexDigit(text[i + 1]);
    int lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

std::string ToHex(const std::string& data) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (char c : data) {
    unsigned char u = static_cast<unsigned char>(c);
    out += kHex[u >> 4];
    out += kHex[u & 15];
  }
  return out;
}

// Empty input is valid and gives empty data, which is how a value without data comes back from the
// file.
bool FromHex(const std::string& hex, std::string* out) {
  if (hex.size() % 2 != 0) return false;
  out->clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]);
    int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// Keeps empty parts and returns at least one part even for empty text, so callers may read element
// 0 unchecked. Parse relies on this for values with an empty name or no data: their lines still
// split into four fields.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The terminating zero is appended as a real byte, because it is part of the stored data and of
// its length.
std::string Sz(const std::string& text) { return text + std::string(1, '\0'); }

// Stores the number lowest byte first whatever the host's byte order: 10 becomes 0A 00 00 00 and
// is saved as "0a000000".
std::string Dword(uint32_t number) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
  return data;
}

}  // namespace

// The order is fixed: the same index picks the node in roots_, in Root and in the root column of
// LayOutNewMachine's table.
const char* const RegistryStore::kRootNames[4] = {"HKLM", "HKCU", "HKU", "HKCC"};

RegistryKeyNode* RegistryKeyNode::FindSubkey(const std::string& wanted) const {
  for (const auto& child : subkeys)
    if (CompareKeyNames(child->name, wanted) == 0) return child.get();
  return nullptr;
}

// Inserts before the first sibling that does not sort lower, which keeps subkeys ordered. It
// neither looks for an existing key of that name nor enters the id in the store's map; callers see
// to both.
RegistryKeyNode* RegistryKeyNode::AddSubkey(const std::string& childName, uint64_t childId) {
  auto child = std::make_unique<RegistryKeyNode>();
  child->id = childId;
  child->name = childName;
  child->parent = this;
  auto it = subkeys.begin();
  while (it != subkeys.end() && CompareKeyNames((*it)->name, childName) < 0) ++it;
  // Taken before the move empties child. The node itself stays on the heap, so this pointer
  // survives later insertions that shift the vector.
  RegistryKeyNode* raw = child.get();
  subkeys.insert(it, std::move(child));
  return raw;
}

// Matches by address, not by name. Erasing the owning pointer frees the node and everything below
// it, so child must not be used after a true result.
bool RegistryKeyNode::RemoveSubkey(RegistryKeyNode* child) {
  for (auto it = subkeys.begin(); it != subkeys.end(); ++it) {
    if (it->get() == child) {
      subkeys.erase(it);
      return true;
    }
  }
  return false;
}

// The result points into the values vector, so adding or removing a value may invalidate it.
RegistryValueData* RegistryKeyNode::FindValue(const std::string& wanted) {
  for (RegistryValueData& value : values)
    if (CompareKeyNames(value.name, wanted) == 0) return &value;
  return nullptr;
}

bool RegistryKeyNode::RemoveValue(const std::string& wanted) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (CompareKeyNames(it->name, wanted) == 0) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

std::string RegistryKeyNode::FullPath() const {
  if (parent == nullptr) return name;
  return parent->FullPath() + "\\" + name;
}

// The roots get ids 1 to 4 and the next free id is 5. The map points into this object's own array,
// so a store must stay where it was built; Transact keeps it behind a unique_ptr.
RegistryStore::RegistryStore() : nextId_(1) {
  for (int i = 0; i < 4; ++i) {
    roots_[i].name = kRootNames[i];
    roots_[i].id = nextId_++;
    byId_[roots_[i].id] = &roots_[i];
  }
}

RegistryKeyNode* RegistryStore::Root(HKEY predefined) {
  if (predefined == HKEY_LOCAL_MACHINE) return &roots_[0];
  if (predefined == HKEY_CURRENT_USER) return &roots_[1];
  if (predefined == HKEY_USERS) return &roots_[2];
  if (predefined == HKEY_CURRENT_CONFIG) return &roots_[3];
  // Resolved on each call, so it gives null while either key of the path is absent and follows the
  // key if it is removed and created again.
  if (predefined == HKEY_CLASSES_ROOT) {
    RegistryKeyNode* software = roots_[0].FindSubkey("SOFTWARE");
    return software != nullptr ? software->FindSubkey("Classes") : nullptr;
  }
  return nullptr;
}

RegistryKeyNode* RegistryStore::FindById(uint64_t id) {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}

// Does not check for a key of the same name, so look with FindSubkey first.
RegistryKeyNode* RegistryStore::Create(RegistryKeyNode* parent, const std::string& name) {
  RegistryKeyNode* child = parent->AddSubkey(name, nextId_++);
  byId_[child->id] = child;
  dirty_ = true;
  return child;
}

void RegistryStore::Remove(RegistryKeyNode* key) {
  if (key->parent == nullptr) return;
  // The id goes first, because RemoveSubkey frees the node. Only this one id is dropped; ids of
  // subkeys would be left pointing at freed nodes, hence the rule that the key has none.
  byId_.erase(key->id);
  key->parent->RemoveSubkey(key);
  dirty_ = true;
}

void RegistryStore::Index(RegistryKeyNode* key) {
  byId_[key->id] = key;
  for (auto& child : key->subkeys) Index(child.get());
}

void RegistryStore::LayOutNewMachine() {
  struct Entry {
    const char* path;  // below a root, or empty for the root itself
    int root;
    const char* name;  // null: the key only
    DWORD type;
    std::string data;
  };
  const char kNt[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  const char kWin[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  const char kShell[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const char kUserShell[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const char kDefaultShell[] =
      ".Default\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const Entry entries[] = {
      {kNt, 0, "CurrentVersion", REG_SZ, Sz("6.3")},
      {kNt, 0, "ProductName", REG_SZ, Sz("Windows 10 Pro")},
      {kNt, 0, "CurrentBuild", REG_SZ, Sz("19045")},
      {kNt, 0, "CurrentMajorVersionNumber", REG_DWORD, Dword(10)},
      {kNt, 0, "CurrentMinorVersionNumber", REG_DWORD, Dword(0)},
      {"SOFTWARE\\Wow6432Node", 0, nullptr, REG_NONE, ""},
      {kWin, 0, "ProgramFilesDir", REG_SZ, Sz("C:\\Program Files")},
      {kWin, 0, "CommonFilesDir", REG_SZ, Sz("C:\\Program Files\\Common Files")},
      {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, nullptr, REG_NONE, ""},
      {kShell, 0, "Common Desktop", REG_SZ, Sz("C:\\Users\\Public\\Desktop")},
      {kShell, 0, "Common Programs", REG_SZ,
       Sz("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs")},
      {kShell, 0, "Common AppData", REG_SZ, Sz("C:\\ProgramData")},
      {"SOFTWARE\\Classes", 0, nullptr, REG_NONE, ""},
      {"SYSTEM\\CurrentControlSet\\Control", 0, nullptr, REG_NONE, ""},
      {kUserShell, 1, "Desktop", REG_SZ, Sz("C:\\Users\\Setup\\Desktop")},
      {kUserShell, 1, "Programs", REG_SZ,
       Sz("C:\\Users\\Setup\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs")},
      {kUserShell, 1, "SendTo", REG_SZ,
       Sz("C:\\Users\\Setup\\AppData\\Roaming\\Microsoft\\Windows\\SendTo")},
      {kDefaultShell, 2, "Desktop", REG_SZ,
       Sz("C:\\Windows\\system32\\config\\systemprofile\\Desktop")},
      {kDefaultShell, 2, "Programs", REG_SZ,
       Sz("C:\\Windows\\system32\\config\\systemprofile\\AppData\\Roaming\\Microsoft\\Windows\\"
          "Start Menu\\Programs")},
  };
  for (const Entry& entry : entries) {
    RegistryKeyNode* key = &roots_[entry.root];
    // Walks down from the root and creates just the missing parts. By the time the RunOnce entry
    // is reached, the ProgramFilesDir entry has made its four parent keys, so only RunOnce itself
    // is new.
    for (const std::string& part : Split(entry.path, '\\')) {
      RegistryKeyNode* child = key->FindSubkey(part);
      key = child != nullptr ? child : Create(key, part);
    }
    if (entry.name != nullptr) key->values.push_back({entry.name, entry.type, entry.data});
  }
  // Set even though Create has set it already, so the first transaction on a new machine writes
  // the file whether or not its callback changes anything.
  dirty_ = true;
}

// Writes the key, then its values, then its subkeys. Parse depends on that order: it attaches
// values to the latest key line and needs each parent before its children.
void RegistryStore::SerializeKey(const RegistryKeyNode* key, std::string* out) const {
  std::string path;
  for (const std::string& part : Split(key->FullPath(), '\\')) {
    if (!path.empty()) path += '\\';
    path += Escape(part);
  }
  *out += "key\t" + std::to_string(key->id) + "\t" + path + "\n";
  for (const RegistryValueData& value : key->values)
    *out += "value\t" + Escape(value.name) + "\t" + std::to_string(value.type) + "\t" +
            ToHex(value.data) + "\n";
  for (const auto& child : key->subkeys) SerializeKey(child.get(), out);
}

std::string RegistryStore::Serialize() const {
  std::string out = std::string(kHeader) + "\nnext\t" + std::to_string(nextId_) + "\n";
  for (const RegistryKeyNode& root : roots_) SerializeKey(&root, &out);
  return out;
}

// Expects a freshly constructed store, since it adds to what is there. After a false result the
// tree may be half filled and must be thrown away, as Transact does. The dirty flag stays clear,
// so merely reading causes no save.
bool RegistryStore::Parse(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return false;
  RegistryKeyNode* current = nullptr;
  uint64_t highest = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields = Split(line, '\t');
    if (fields[0] == "next" && fields.size() == 2) {
      nextId_ = std::strtoull(fields[1].c_str(), nullptr, 10);
    } else if (fields[0] == "key" && fields.size() == 3) {
      uint64_t id = std::strtoull(fields[1].c_str(), nullptr, 10);
      std::vector<std::string> parts = Split(fields[2], '\\');
      RegistryKeyNode* key = nullptr;
      for (RegistryKeyNode& root : roots_)
        if (root.name == parts[0]) key = &root;
      if (key == nullptr) return false;
      for (size_t i = 1; i < parts.size(); ++i) {
        std::string name;
        if (!Unescape(parts[i], &name) || name.empty()) return false;
        RegistryKeyNode* child = key->FindSubkey(name);
        if (child == nullptr) {
          // Only the last component may be new. With just HKLM known, "HKLM\A\B" fails at A,
          // because the line carries an id for B alone.
          if (i + 1 != parts.size()) return false;  // parents come first
          child = key->AddSubkey(name, id);
        }
        key = child;
      }
      // A line with a root alone replaces the id the constructor gave it with the saved one.
      if (parts.size() == 1) {
        byId_.erase(key->id);
        key->id = id;
      }
      if (id > highest) highest = id;
      current = key;
    } else if (fields[0] == "value" && fields.size() == 4 && current != nullptr) {
      RegistryValueData value;
      if (!Unescape(fields[1], &value.name) || !FromHex(fields[3], &value.data)) return false;
      value.type = static_cast<DWORD>(std::strtoul(fields[2].c_str(), nullptr, 10));
      current->values.push_back(value);
    } else {
      return false;
    }
  }
  // Keys were added through AddSubkey, which leaves the map alone, so it is rebuilt from the
  // finished tree.
  byId_.clear();
  for (RegistryKeyNode& root : roots_) Index(&root);
  // Guards against handing out an id already in use: with "next 7" but a key numbered 9, the next
  // id becomes 10.
  if (nextId_ <= highest) nextId_ = highest + 1;
  return true;
}

namespace {

// What tells one version of the store file from another: every save writes a
// new file that replaces the old one by rename and counts the save in the lock
// file, so a change by any process gives another count (and inode, times).
struct FileIdentity {
  // Not filled in by Read; Transact sets it from the lock file. It tells saves apart even where an
  // inode number is reused and the timestamps are too coarse to differ.
  uint64_t saves = 0;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {0, 0};
  struct timespec changed = {0, 0};

  bool Read(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return false;
    device = info.st_dev;
    inode = info.st_ino;
    size = info.st_size;
    modified = info.st_mtim;
    changed = info.st_ctim;
    return true;
  }
  bool operator==(const FileIdentity& other) const {
    return saves == other.saves && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

// The store this process last read or wrote, kept parsed between calls and
// used again while the file is the one it came from. Touched only under the
// lock file's lock, which also keeps this process's threads apart: each call
// opens the lock file on its own, and such locks exclude each other.
// The number of saves so far, kept in the lock file's first eight bytes.
uint64_t ReadSaves(int lock) {
  uint64_t saves = 0;
  // A newly created lock file is empty, so the short read counts as no saves.
  if (::pread(lock, &saves, sizeof(saves), 0) != static_cast<ssize_t>(sizeof(saves))) return 0;
  return saves;
}

struct CachedStore {
  std::string path;
  FileIdentity identity;
  std::unique_ptr<RegistryStore> store;
};

// There is one slot per process, so working on another machine root displaces the store held for
// the previous one.
CachedStore& Cache() {
  static CachedStore cache;
  return cache;
}

}  // namespace

LSTATUS RegistryStore::Transact(const std::string& hostRoot,
                                const std::function<LSTATUS(RegistryStore&)>& fn) {
  const std::string dir = hostRoot + "/registry";
  const std::string storePath = dir + "/store";
  if (!MakeDirectories(dir)) return ERROR_CANTOPEN;

  // The lock sits on its own file because each save replaces the store file; a lock on that would
  // stay with the old inode and not stop whoever opens the new one. Closing the descriptor
  // releases it.
  int lock = ::open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock < 0) return ERROR_CANTOPEN;
  // A signal can interrupt the wait, which is then simply resumed.
  while (::flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(lock);
      return ERROR_CANTOPEN;
    }
  }

  CachedStore& cache = Cache();
  FileIdentity identity;
  const bool exists = identity.Read(storePath);
  identity.saves = ReadSaves(lock);
  if (!(exists && cache.store != nullptr && cache.path == storePath && cache.identity == identity)) {
    // Another process changed the store (or this is the first call): read it again.
    cache.store.reset();
    std::unique_ptr<RegistryStore> fresh(new RegistryStore);
    bool parsed = true;
    std::ifstream in(storePath, std::ios::binary);
    if (!in) {
      fresh->LayOutNewMachine();
    } else {
      std::ostringstream text;
      text << in.rdbuf();
      parsed = fresh->Parse(text.str());
    }
    in.close();
    // The cache was emptied before parsing, so after a failure the next call reads the file again.
    // The file itself is left untouched.
    if (!parsed) {
      ::close(lock);
      return ERROR_CANTREAD;
    }
    cache.path = storePath;
    cache.identity = identity;
    cache.store = std::move(fresh);
  }

  RegistryStore& store = *cache.store;
  LSTATUS result = fn(store);
  // The flag alone decides: changes made by a callback that returns an error are saved too.
  if (store.Dirty()) {
    store.dirty_ = false;
    // The library's own writer of whole files sits above this layer, so the
    // store keeps this minimal form of it: write beside, then rename.
    const std::string tmp = storePath + ".new";
    std::string text = store.Serialize();
    FILE* out = std::fopen(tmp.c_str(), "wb");
    bool ok = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Buffered data may reach the file only at fclose, so its failure counts as a failed write and
    // prevents the rename.
    if (out != nullptr && std::fclose(out) != 0) ok = false;
    if (!ok || ::rename(tmp.c_str(), storePath.c_str()) != 0) {
      ::unlink(tmp.c_str());
      // An error from the callback takes precedence over the write error.
      if (result == ERROR_SUCCESS) result = ERROR_CANTWRITE;
      ok = false;
    }
    if (ok) {
      // Still under the lock, so no other process can count in between. A count of 4 becomes 5,
      // and other processes holding a store cached at 4 will reload.
      uint64_t saves = ReadSaves(lock) + 1;
      ok = ::pwrite(lock, &saves, sizeof(saves), 0) == static_cast<ssize_t>(sizeof(saves));
      // Takes the identity of the file just renamed into place, so this process's next call can
      // use the tree in memory without parsing its own save.
      ok = cache.identity.Read(storePath) && ok;
      cache.identity.saves = saves;
    }
    // The copy in memory now differs from the file unless the save went through.
    if (!ok) cache.store.reset();
  }
  ::close(lock);
  return result;
}

}  // namespace detail
}  // namespace standin
