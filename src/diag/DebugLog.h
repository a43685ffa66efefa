// The process-wide diagnostic stream. Every layer reports trouble as one line
// on it; the lines reach a file only when one is named (SetFileName).
//
// Write a message as one statement through Message(), which holds the stream's
// lock until the statement ends, so that the lines of two threads never mix:
//
//   DebugLog::Message() << "IniFile::Write: empty file name!" << std::endl;
#ifndef CORLOG_DIAG_DEBUGLOG_H
#define CORLOG_DIAG_DEBUGLOG_H

#include <mutex>
#include <ostream>
#include <string>

#include "diag/DebugBufLog.h"

class DebugLog : public std::ostream {
 public:
  DebugLog();
  ~DebugLog() override;  // hands over what is left in the buffer
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  // The one stream of the process.
  static DebugLog& Get();

  // Names the diagnostic log file (null or empty: none). Not an export: tests
  // and tools use it to read the library's diagnostic lines.
  static void SetFileName(const char* fileName);
  static std::string FileName();

  // One message, written under the stream's lock.
  class Line {
   public:
    explicit Line(DebugLog& log) : log_(log), guard_(log.lock_) {}
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    template <typename T>
    Line& operator<<(const T& value) {
      static_cast<std::ostream&>(log_) << value;
      return *this;
    }
    Line& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
      manipulator(log_);
      return *this;
    }

   private:
    DebugLog& log_;
    std::lock_guard<std::recursive_mutex> guard_;
  };

  static Line Message() { return Line(Get()); }

  DebugBufLog& buffer() { return buffer_; }

 private:
  DebugBufLog buffer_;
  std::recursive_mutex lock_;
};

#endif  // CORLOG_DIAG_DEBUGLOG_H
