#include "exports/RecordingResult.h"

RecordingResult RecordingResult::RefusedText(Refused which, const TextRefusal& refusal) {
  RecordingResult result(Reason::Refused);
  result.refused_ = which;
  result.refusal_ = refusal;
  return result;
}

RecordingResult RecordingResult::Of(Reason reason, uint32_t errorCode) {
  RecordingResult result(reason);
  result.errorCode_ = errorCode;
  return result;
}

RecordingResult RecordingResult::FileFailed(Reason reason, const FileResult& failure) {
  RecordingResult result(reason);
  result.errorCode_ = failure.error;
  result.failure_ = failure;
  return result;
}
