#include "ini/AtomicFile.h"

const char* AtomicFile::Result::StepName() const {
  switch (step) {
    case StepNone: return "done";
    case StepOpen: return "open";
    case StepWrite: return "write";
    case StepFlush: return "flush";
    case StepReplace: return "replace";
  }
  return "unknown";
}

AtomicFile::AtomicFile(const CStdString& fileName)
    : fileName_(fileName), temporary_(TemporaryName(fileName)), pending_(false) {}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() {
  file_.Close();
  if (pending_) DeleteFileA(temporary_.c_str());
  pending_ = false;
}

AtomicFile::Result AtomicFile::Fail(Step step, DWORD error, const CStdString& file) {
  Discard();
  result_.step = step;
  result_.error = error;
  result_.file = file;
  return result_;
}

bool AtomicFile::Open(uint32_t encoding) {
  result_ = Result();
  SetLastError(ERROR_SUCCESS);
  if (!file_.Open(temporary_, TextFile::ModeWrite, encoding)) {
    Fail(StepOpen, GetLastError(), temporary_);
    return false;
  }
  pending_ = true;
  // A code left by the open must not be taken for that of a later write.
  SetLastError(ERROR_SUCCESS);
  return true;
}

AtomicFile::Result AtomicFile::Commit(bool written) {
  if (!pending_) return result_.Ok() ? Fail(StepOpen, ERROR_INVALID_HANDLE, temporary_) : result_;

  bool committed = file_.Commit();
  DWORD error = GetLastError();
  bool writeFailed = !written || file_.WriteFailed();
  file_.Close();
  if (writeFailed) return Fail(StepWrite, error, temporary_);
  if (!committed) return Fail(StepFlush, error, temporary_);

  if (!MoveFileExA(temporary_.c_str(), fileName_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return Fail(StepReplace, GetLastError(), fileName_);
  pending_ = false;
  result_ = Result();
  return result_;
}
