// Files that another program holds open, and the deletions scheduled for the
// next start of Windows, as tests see them on both platforms.
#ifndef CORLOG_TESTS_SUPPORT_HELDFILE_H
#define CORLOG_TESTS_SUPPORT_HELDFILE_H

#include <memory>
#include <string>
#include <vector>

#include "winapi/WinApi.h"

namespace testing_support {

class ChildProcess;

// Holds a file (or folder) for the lifetime of the object, the way another
// program does that has it open.
class HeldFile {
 public:
  enum Kind {
    kInUse,       // no sharing: it cannot be read, deleted, removed or replaced
    kReadLocked,  // shares writes and deletion but not reads: it cannot be read
    // Read through the C run-time (fopen "rb"), which shares reading and
    // writing but not deletion: it can be read and written, not deleted or
    // replaced. On Windows a child process really holds it so.
    kCrtReader,
  };
  HeldFile(const std::string& path, Kind kind);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const;

 private:
  std::string path_;
  Kind kind_;
#ifdef _WIN32
  HANDLE handle_;
  std::unique_ptr<ChildProcess> holder_;
  std::string release_;
#endif
};

// The deletions that the delayed move recorded for the next start.
std::vector<std::string> DelayedDeletions();

}  // namespace testing_support

#endif  // CORLOG_TESTS_SUPPORT_HELDFILE_H
