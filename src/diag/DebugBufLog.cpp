/*
 * Collects diagnostic characters and appends them to a file a line at a time. No put area is set,
 * so each character written goes through overflow, which hands over at a line feed; a flush hands
 * over an unfinished line too. One recursive lock guards the file name and the gathered line.
 */
#include "diag/DebugBufLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "winapi/WinApi.h"

DebugBufLog::DebugBufLog() : fileName_(nullptr) {}

DebugBufLog::~DebugBufLog() { std::free(fileName_); }

void DebugBufLog::SetFileName(const char* fileName) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::free(fileName_);
  fileName_ = (fileName != nullptr && *fileName != '\0') ? _strdup(fileName) : nullptr;
}

std::string DebugBufLog::FileName() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return fileName_ != nullptr ? fileName_ : "";
}

std::string DebugBufLog::PendingLine() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return line_;
}

DebugBufLog::int_type DebugBufLog::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return c;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  line_ += traits_type::to_char_type(c);
  if (c == '\n') HandOver();
  return c;
}

int DebugBufLog::sync() {
  HandOver();
  // Only -1 tells std::ostream that a flush failed, so 1 leaves the stream good.
  return 1;
}

void DebugBufLog::HandOver() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // std::endl writes a line feed, then flushes; that second hand-over finds nothing and ends here.
  if (line_.empty()) return;
  if (fileName_ != nullptr) {
    // Text-mode line ends on every platform: each LF is written as CR LF.
    std::string text;
    text.reserve(line_.size() + 8);
    for (char c : line_) {
      if (c == '\n') text += '\r';
      text += c;
    }
    // Binary mode keeps Windows from adding another CR.
    if (FILE* file = winapi::OpenFile(fileName_, "ab")) {
      std::fwrite(text.data(), 1, text.size(), file);
      std::fclose(file);
    }
  }
  line_.clear();
}
