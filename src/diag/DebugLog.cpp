/*
 * Joins the process-wide stream to its own line buffer.
 */
#include "diag/DebugLog.h"

// The base is built before buffer_, so it starts with null; rdbuf then clears the resulting
// badbit.
DebugLog::DebugLog() : std::ostream(nullptr) { rdbuf(&buffer_); }

DebugLog::~DebugLog() {
  buffer_.HandOver();
  rdbuf(nullptr);
}

DebugLog& DebugLog::Get() {
  static DebugLog log;
  return log;
}

void DebugLog::SetFileName(const char* fileName) { Get().buffer_.SetFileName(fileName); }

std::string DebugLog::FileName() { return Get().buffer_.FileName(); }
