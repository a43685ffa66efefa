// What a recording cycle did, with the reason when it recorded nothing, so
// that a caller can tell the reasons apart without reading diagnostic lines.
// The exports give 1 for Recorded and NothingToRecord, 0 for every other.
#ifndef CORLOG_EXPORTS_RECORDINGRESULT_H
#define CORLOG_EXPORTS_RECORDINGRESULT_H

#include <cstdint>

#include "ini/FileResult.h"
#include "log/TextRefusal.h"

class RecordingResult {
 public:
  enum class Reason {
    Recorded,         // the item is in the recording log
    NothingToRecord,  // type 0 with an empty component and no qualifier: no section to record in
    LockTimedOut,     // the log lock was not had within the time-out
    LockAbandoned,    // the lock's last holder ended without releasing it; nothing is done this once
    LockNotCreated,   // the log lock could not be created or opened at all; see errorCode()
    Refused,          // a text the log cannot hold; see refused() and refusal()
    LogUnreadable,    // the recording log exists but cannot be read; see failure()
    LogIncomplete,    // an interrupted write into the log could not be completed; see failure()
    SaveFailed,       // the new log could not be put in place; see failure()
  };
  // Which of the caller's texts was refused.
  enum class Refused { None, Item, Component, BrandQualifier };

  // errorCode: for LockNotCreated, the platform's error code.
  static RecordingResult Of(Reason reason, uint32_t errorCode = 0);
  static RecordingResult RefusedText(Refused which, const TextRefusal& refusal);
  // LogUnreadable, LogIncomplete or SaveFailed, with the file operation that failed.
  static RecordingResult FileFailed(Reason reason, const FileResult& failure);

  Reason reason() const { return reason_; }
  Refused refused() const { return refused_; }
  const TextRefusal& refusal() const { return refusal_; }
  uint32_t errorCode() const { return errorCode_; }
  // With LogUnreadable, LogIncomplete and SaveFailed: the step that failed,
  // the file it failed on and the error code.
  const FileResult& failure() const { return failure_; }
  // The result of a recording export.
  int ExportValue() const { return reason_ == Reason::Recorded || reason_ == Reason::NothingToRecord ? 1 : 0; }

 private:
  explicit RecordingResult(Reason reason) : reason_(reason) {}

  Reason reason_;
  Refused refused_ = Refused::None;
  TextRefusal refusal_;
  uint32_t errorCode_ = 0;
  FileResult failure_;
};

#endif  // CORLOG_EXPORTS_RECORDINGRESULT_H
