// Whether `corlog uninstall` may touch an item of the log at all. The log
// holds whatever a setup program recorded, so before anything is removed
// each path and registry item is checked here, and one that could name more
// than a program's own things is refused: a path must be absolute
// ("X:\..." or "\\server\share\...") and plain (no "." or ".." step, no
// short 8.3 alias, no step that Windows would shorten or read as a device or
// a stream), and none of the places the system lives in or above them; a
// registry item must lie deeper than a root and the keys directly below it
// (aliases of roots count as roots), and a whole key must not be one that
// holds every program's entries (the Run keys, SharedDLLs, the uninstall
// list...) nor one above them.
#ifndef CORLOG_TOOLS_CORLOG_ITEMSAFETY_H
#define CORLOG_TOOLS_CORLOG_ITEMSAFETY_H

#include <cstdint>
#include <string>
#include <vector>

class ItemSafety {
 public:
  struct Verdict {
    bool allowed = true;
    std::string reason;  // a fixed word for scripts: "protected", "notAbsolute", ...
    std::string detail;  // the same for people: "a protected place"
  };

  // Reads the machine's well-known folders once: the Windows and system
  // directories, and the folders the registry names (program files, shell
  // folders, profiles).
  ItemSafety();

  // For a log item type (1 to 6); other types name nothing on the machine
  // and are allowed (they are not touched).
  Verdict Check(int32_t type, const std::string& item) const;

  // The plain form of a path for comparing ("C:\a\b", "\\srv\share\a"), or
  // empty with the verdict filled in when it is refused before any place is
  // compared.
  static std::string PlainPath(const std::string& item, Verdict* verdict);

 private:
  Verdict CheckPath(const std::string& item) const;
  static Verdict CheckRegistry(const std::string& item, bool wholeKey);
  void AddPlace(const std::string& path);

  std::vector<std::string> places_;  // plain and folded
};

#endif  // CORLOG_TOOLS_CORLOG_ITEMSAFETY_H
