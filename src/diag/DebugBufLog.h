// The buffer behind the diagnostic stream: gathers the characters of the
// current line and appends each finished line to the diagnostic log file, when
// one is named.
#ifndef CORLOG_DIAG_DEBUGBUFLOG_H
#define CORLOG_DIAG_DEBUGBUFLOG_H

#include <mutex>
#include <streambuf>
#include <string>

class DebugBufLog : public std::streambuf {
 public:
  DebugBufLog();
  ~DebugBufLog() override;
  DebugBufLog(const DebugBufLog&) = delete;
  DebugBufLog& operator=(const DebugBufLog&) = delete;

  // The diagnostic log file; null or empty names none (lines are then dropped).
  void SetFileName(const char* fileName);
  std::string FileName() const;

  // What has been written since the last hand-over.
  std::string PendingLine() const;

  // Appends the gathered line to the file (if one is named) and empties it.
  void HandOver();

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  mutable std::recursive_mutex lock_;
  char* fileName_;  // owned; null when none is named
  std::string line_;
};

#endif  // CORLOG_DIAG_DEBUGBUFLOG_H
