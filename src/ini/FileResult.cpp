#include "ini/FileResult.h"

const char* FileResult::StepName() const {
  switch (step) {
    case StepNone: return "done";
    case StepOpen: return "open";
    case StepWrite: return "write";
    case StepFlush: return "flush";
    case StepReplace: return "replace";
    case StepCopy: return "copy";
    case StepReadCopy: return "read copy";
    case StepInPlaceWrite: return "write in place";
    case StepTruncate: return "truncate";
    case StepInPlaceFlush: return "flush in place";
    case StepRemoveCopy: return "remove copy";
    case StepRead: return "read";
    case StepKeepAside: return "keep aside";
  }
  return "unknown";
}

std::string FileResult::Describe() const {
  if (Ok()) return "done";
  std::string text = std::string("the ") + StepName() + " of " + file + " failed";
  if (directory) text += ": it is a directory";
  return text + ", error code " + std::to_string(error);
}

FileResult FileResult::Failed(Step step, DWORD error, const CStdString& file) {
  FileResult result;
  result.step = step;
  result.error = error;
  result.file = file;
  if (step != StepNone) {
    const DWORD attributes = GetFileAttributesA(file.c_str());
    result.directory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  return result;
}

DWORD FileResult::LastErrorOr(DWORD fallback) {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : fallback;
}
