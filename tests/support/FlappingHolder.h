// Another program that keeps taking a file and letting it go, as a virus
// scanner or an indexer does: over and over until stopped, it holds the file
// without any sharing for a moment, then leaves it free for a moment, so that
// a test's opens, deletions and replacements of it now succeed and now fail
// with ERROR_SHARING_VIOLATION. It runs in a child process: on Windows one
// that really opens the file (CreateFileA with no sharing, then CloseHandle);
// on the stand-in one that marks it in use and free again (SetInUse).
#ifndef CORLOG_TESTS_SUPPORT_FLAPPINGHOLDER_H
#define CORLOG_TESTS_SUPPORT_FLAPPINGHOLDER_H

#include <memory>
#include <string>

namespace testing_support {

class ChildProcess;

class FlappingHolder {
 public:
  // Starts the holder and waits until it has held the file once (at most
  // 30 seconds; the file must exist on Windows).
  FlappingHolder(const std::string& windowsPath, unsigned heldMicros = 300, unsigned freeMicros = 300);
  // Stops it, if Stop was not called.
  ~FlappingHolder();
  FlappingHolder(const FlappingHolder&) = delete;
  FlappingHolder& operator=(const FlappingHolder&) = delete;

  // True once the holder has held the file, until it is stopped.
  bool Running() const;
  // Stops the holder and waits for it; the file is free afterwards. Gives
  // Cycles().
  unsigned Stop();
  // How many times the holder held the file, known once it was stopped.
  unsigned Cycles() const { return cycles_; }

 private:
  std::string path_;
  std::string stop_;    // the signal that ends the holder
  std::string cyclesFile_;  // where the holder leaves its count
  std::unique_ptr<ChildProcess> holder_;
  unsigned cycles_ = 0;
};

}  // namespace testing_support

#endif  // CORLOG_TESTS_SUPPORT_FLAPPINGHOLDER_H
