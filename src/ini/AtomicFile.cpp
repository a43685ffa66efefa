#include "ini/AtomicFile.h"

#include <cstdio>
#include <string>

#include "diag/DebugLog.h"
#include "ini/FolderListing.h"

namespace {

// A held file is retried this often, with this pause before each retry:
// about 200 ms in all, enough for a program that merely glances at the file.
const unsigned kReplaceRetries = 5;
const DWORD kRetryPauseMs = 40;

const DWORD kReplaceFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// The errors of a file that another program holds open.
bool HeldOpen(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

// The last error, or the code given when the failed call left none.
DWORD LastErrorOr(DWORD fallback) {
  DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : fallback;
}

class Stream {
 public:
  explicit Stream(FILE* stream) : stream_(stream) {}
  ~Stream() { Close(); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  FILE* get() const { return stream_; }
  void Close() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
  }

 private:
  FILE* stream_;
};

bool ReadAll(FILE* stream, std::string* bytes) {
  bytes->clear();
  char block[64 * 1024];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block), stream)) > 0) bytes->append(block, got);
  return std::ferror(stream) == 0;
}

bool ReadFileBytes(const CStdString& fileName, std::string* bytes) {
  SetLastError(ERROR_SUCCESS);
  Stream stream(winapi::OpenFile(fileName.c_str(), "rb"));
  return stream.get() != nullptr && ReadAll(stream.get(), bytes);
}

// Writes the bytes over the open file from its start, sets its end after them
// and pushes it through to the disk. The step that failed, or StepNone.
AtomicFile::Step Overwrite(FILE* stream, const std::string& bytes, DWORD* error) {
  SetLastError(ERROR_SUCCESS);
  if (std::fseek(stream, 0, SEEK_SET) != 0 ||
      (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) ||
      std::fflush(stream) != 0) {
    *error = LastErrorOr(ERROR_WRITE_FAULT);
    return AtomicFile::StepInPlaceWrite;
  }
  if (!winapi::TruncateFile(stream, bytes.size())) {
    *error = LastErrorOr(ERROR_WRITE_FAULT);
    return AtomicFile::StepTruncate;
  }
  if (!winapi::CommitFile(stream)) {
    *error = LastErrorOr(ERROR_WRITE_FAULT);
    return AtomicFile::StepInPlaceFlush;
  }
  return AtomicFile::StepNone;
}

}  // namespace

const char* AtomicFile::Result::StepName() const {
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
  }
  return "unknown";
}

AtomicFile::AtomicFile(const CStdString& fileName)
    : fileName_(fileName),
      temporary_(TemporaryName(fileName)),
      pending_(false),
      allowInPlace_(false),
      wroteInPlace_(false) {}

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
  wroteInPlace_ = false;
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

  for (unsigned attempt = 0;; ++attempt) {
    if (MoveFileExA(temporary_.c_str(), fileName_.c_str(), kReplaceFlags)) {
      pending_ = false;
      result_ = Result();
      return result_;
    }
    error = GetLastError();
    if (!allowInPlace_ || !HeldOpen(error) || attempt == kReplaceRetries) break;
    Sleep(kRetryPauseMs);
  }
  if (allowInPlace_ && HeldOpen(error)) return CommitInPlace(error);
  return Fail(StepReplace, error, fileName_);
}

AtomicFile::Result AtomicFile::CommitInPlace(DWORD replaceError) {
  // When the file cannot even be opened for writing (its holder shares no
  // writes), nothing has begun: that is a failed replace.
  Stream target(winapi::OpenFile(fileName_.c_str(), "r+b"));
  if (target.get() == nullptr) return Fail(StepReplace, replaceError, fileName_);
  std::string old;  // to put back should the write fail midway
  if (!ReadAll(target.get(), &old)) return Fail(StepReplace, replaceError, fileName_);
  std::string bytes;
  if (!ReadFileBytes(temporary_, &bytes)) return Fail(StepReadCopy, LastErrorOr(ERROR_READ_FAULT), temporary_);

  const CStdString copy = CopyName(fileName_);
  if (!MoveFileExA(temporary_.c_str(), copy.c_str(), kReplaceFlags))
    return Fail(StepCopy, GetLastError(), copy);
  pending_ = false;

  DWORD error = ERROR_SUCCESS;
  Step step = Overwrite(target.get(), bytes, &error);
  if (step != StepNone) {
    // Put the old content back; when even that fails the copy stays, so that
    // the next reader completes the file instead of finding it cut.
    DWORD ignored = ERROR_SUCCESS;
    if (Overwrite(target.get(), old, &ignored) == StepNone) DeleteFileA(copy.c_str());
    return Fail(step, error, fileName_);
  }
  target.Close();
  wroteInPlace_ = true;
  // The file holds the content now. A copy that cannot be removed holds the
  // same content, which the next reader writes again before it goes on.
  DeleteFileA(copy.c_str());
  result_ = Result();
  return result_;
}

AtomicFile::Result AtomicFile::FinishInterrupted(const CStdString& fileName) {
  return FinishInterrupted(fileName, FolderListing());
}

bool AtomicFile::LeftoversMayExist(const CStdString& fileName, const FolderListing& listing) {
  const CStdString temporary = TemporaryName(fileName);
  const CStdString copy = CopyName(fileName);
  if (listing.Covers(temporary) && listing.Covers(copy)) return listing.MayExist(temporary) || listing.MayExist(copy);
  // Without a listing only the copy is looked for, in one lookup: where the
  // lookup of a missing name scans the folder (as under Wine), looking for the
  // temporary file too would double the cost of every recording, and a stale
  // one harms nothing: the next write replaces it, and a query's listing
  // shows it and removes it.
  SetLastError(ERROR_SUCCESS);
  if (GetFileAttributesA(copy.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

AtomicFile::Result AtomicFile::FinishInterrupted(const CStdString& fileName, const FolderListing& listing) {
  Result result;
  if (fileName.empty()) return result;
  const CStdString temporary = TemporaryName(fileName);
  const CStdString copy = CopyName(fileName);
  if (!LeftoversMayExist(fileName, listing)) return result;
  DeleteFileA(temporary.c_str());
  if (MoveFileExA(copy.c_str(), fileName.c_str(), kReplaceFlags)) {
    DebugLog::Message() << "AtomicFile::FinishInterrupted: completed " << fileName << " from " << copy
                        << std::endl;
    return result;
  }
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return result;

  auto fail = [&](Step step, DWORD code, const CStdString& file) {
    result.step = step;
    result.error = code;
    result.file = file;
    DebugLog::Message() << "AtomicFile::FinishInterrupted: could not complete " << fileName << " from " << copy
                        << " (" << result.StepName() << " of " << file << " failed, error code " << code << ")"
                        << std::endl;
    return result;
  };
  if (!HeldOpen(error)) return fail(StepReplace, error, fileName);

  std::string bytes;
  if (!ReadFileBytes(copy, &bytes)) return fail(StepReadCopy, LastErrorOr(ERROR_READ_FAULT), copy);
  Stream target(winapi::OpenFile(fileName.c_str(), "r+b"));
  if (target.get() == nullptr) return fail(StepReplace, error, fileName);
  Step step = Overwrite(target.get(), bytes, &error);
  if (step != StepNone) return fail(step, error, fileName);
  target.Close();
  if (!DeleteFileA(copy.c_str())) return fail(StepRemoveCopy, GetLastError(), copy);
  DebugLog::Message() << "AtomicFile::FinishInterrupted: completed " << fileName << " from " << copy
                      << " in place" << std::endl;
  return result;
}
