#include "ini/AtomicFile.h"

#include <cstdio>
#include <string>

#include "diag/DebugLog.h"
#include "ini/FolderListing.h"

namespace {

using Step = FileResult::Step;

const DWORD kReplaceFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

// The errors of a file that another program holds open.
bool HeldOpen(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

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

// The open file from its start to its end; false, with the code of the failed
// seek or read, when it could not be read.
bool ReadAll(FILE* stream, std::string* bytes, DWORD* error) {
  bytes->clear();
  SetLastError(ERROR_SUCCESS);
  if (std::fseek(stream, 0, SEEK_SET) == 0) {
    char block[64 * 1024];
    size_t got;
    while ((got = std::fread(block, 1, sizeof(block), stream)) > 0) bytes->append(block, got);
    if (std::ferror(stream) == 0) return true;
  }
  *error = FileResult::LastErrorOr(ERROR_READ_FAULT);
  return false;
}

// Writes the bytes over the open file from its start, sets its end after them
// and pushes it through to the disk. The step that failed, or StepNone.
Step Overwrite(FILE* stream, const std::string& bytes, DWORD* error) {
  SetLastError(ERROR_SUCCESS);
  if (std::fseek(stream, 0, SEEK_SET) != 0 ||
      (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) ||
      std::fflush(stream) != 0) {
    *error = FileResult::LastErrorOr(ERROR_WRITE_FAULT);
    return FileResult::StepInPlaceWrite;
  }
  if (!winapi::TruncateFile(stream, bytes.size())) {
    *error = FileResult::LastErrorOr(ERROR_WRITE_FAULT);
    return FileResult::StepTruncate;
  }
  if (!winapi::CommitFile(stream)) {
    *error = FileResult::LastErrorOr(ERROR_WRITE_FAULT);
    return FileResult::StepInPlaceFlush;
  }
  return FileResult::StepNone;
}

// True when the open file holds exactly these bytes now.
bool Holds(FILE* stream, const std::string& bytes) {
  std::clearerr(stream);
  std::string now;
  DWORD ignored = ERROR_SUCCESS;
  return ReadAll(stream, &now, &ignored) && now == bytes;
}

// Puts the old content back after a failed write into the held file; true
// when the file holds it (again, or still).
bool PutBack(FILE* stream, const std::string& old) {
  if (Holds(stream, old)) return true;
  std::clearerr(stream);
  DWORD ignored = ERROR_SUCCESS;
  if (Overwrite(stream, old, &ignored) != FileResult::StepNone) return false;
  return Holds(stream, old);
}

// Appends the copy's footer to the flushed temporary file.
bool AppendFooter(const CStdString& temporary, const std::string& footer, DWORD* error) {
  SetLastError(ERROR_SUCCESS);
  Stream out(winapi::OpenFile(temporary.c_str(), "ab"));
  if (out.get() == nullptr) {
    *error = FileResult::LastErrorOr(ERROR_ACCESS_DENIED);
    return false;
  }
  if (std::fwrite(footer.data(), 1, footer.size(), out.get()) != footer.size() || !winapi::CommitFile(out.get())) {
    *error = FileResult::LastErrorOr(ERROR_WRITE_FAULT);
    return false;
  }
  out.Close();
  return true;
}

}  // namespace

AtomicFile::AtomicFile(const CStdString& fileName)
    : fileName_(fileName),
      temporary_(TemporaryName(fileName)),
      pending_(false),
      allowInPlace_(false),
      wroteInPlace_(false),
      completionPending_(false) {}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() {
  file_.Close();
  if (pending_) DeleteFileA(temporary_.c_str());
  pending_ = false;
}

AtomicFile::Result AtomicFile::Fail(Step step, DWORD error, const CStdString& file) {
  // The reason is taken before the temporary file goes: its removal must not
  // change what is reported.
  result_ = FileResult::Failed(step, error, file);
  Discard();
  return result_;
}

bool AtomicFile::Open(uint32_t encoding) {
  result_ = Result();
  wroteInPlace_ = false;
  completionPending_ = false;
  if (!file_.Open(temporary_, TextFile::ModeWrite, encoding)) {
    Fail(FileResult::StepOpen, file_.LastError() != ERROR_SUCCESS ? file_.LastError() : ERROR_ACCESS_DENIED,
         temporary_);
    return false;
  }
  pending_ = true;
  return true;
}

AtomicFile::Result AtomicFile::Commit(bool written) {
  if (!pending_) return result_.Ok() ? Fail(FileResult::StepOpen, ERROR_INVALID_HANDLE, temporary_) : result_;

  bool committed = file_.Commit();
  DWORD error = file_.LastError();
  bool writeFailed = !written || file_.WriteFailed();
  file_.Close();
  if (writeFailed) return Fail(FileResult::StepWrite, error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT, temporary_);
  if (!committed) return Fail(FileResult::StepFlush, error != ERROR_SUCCESS ? error : ERROR_WRITE_FAULT, temporary_);

  for (unsigned attempt = 0;; ++attempt) {
    if (MoveFileExA(temporary_.c_str(), fileName_.c_str(), kReplaceFlags)) {
      pending_ = false;
      result_ = Result();
      return result_;
    }
    error = FileResult::LastErrorOr(ERROR_ACCESS_DENIED);
    // A program that holds the file for a moment is waited for, as a reader waits.
    if (!HeldOpen(error) || attempt == TextFile::kHeldRetries) break;
    Sleep(TextFile::kHeldRetryPauseMs);
  }
  if (allowInPlace_ && HeldOpen(error)) return CommitInPlace(error);
  return Fail(FileResult::StepReplace, error, fileName_);
}

AtomicFile::Result AtomicFile::CommitInPlace(DWORD replaceError) {
  // When the file cannot even be opened for writing (its holder shares no
  // writes), nothing has begun: that is a failed replace.
  Stream target(winapi::OpenFile(fileName_.c_str(), "r+b"));
  if (target.get() == nullptr) return Fail(FileResult::StepReplace, replaceError, fileName_);
  std::string old;  // to put back should the write fail midway
  DWORD error = ERROR_SUCCESS;
  if (!ReadAll(target.get(), &old, &error)) return Fail(FileResult::StepRead, error, fileName_);
  std::string bytes;
  bool present = false;
  const FileResult read = TextFile::ReadWhole(temporary_, bytes, &present);
  if (!read.Ok() || !present)
    return Fail(FileResult::StepReadCopy, read.Ok() ? ERROR_FILE_NOT_FOUND : read.error, temporary_);

  // The temporary file becomes the complete copy: its footer names F and the
  // content it replaces, and a rename gives it the copy's name whole.
  const CStdString copy = CopyName(fileName_);
  if (!AppendFooter(temporary_, LeftoverCopy::Footer(fileName_, bytes, old), &error))
    return Fail(FileResult::StepCopy, error, temporary_);
  if (!MoveFileExA(temporary_.c_str(), copy.c_str(), kReplaceFlags))
    return Fail(FileResult::StepCopy, FileResult::LastErrorOr(ERROR_ACCESS_DENIED), copy);
  pending_ = false;

  const Step step = Overwrite(target.get(), bytes, &error);
  if (step != FileResult::StepNone) {
    const FileResult failed = FileResult::Failed(step, error, fileName_);
    // F holds what it held again for certain, and the copy is gone: the
    // write did not happen.
    if (PutBack(target.get(), old) && (DeleteFileA(copy.c_str()) || Missing(GetLastError()))) {
      result_ = failed;
      return result_;
    }
    // F may be cut, or the copy cannot be removed: the copy stays, and every
    // reader completes F from it before it reads, so the write counts as done.
    target.Close();
    DebugLog::Message() << "AtomicFile::Commit: " << fileName_ << " was written in place only in part ("
                        << failed.Describe() << "); its complete copy " << copy
                        << " stays, and the next reader completes it" << std::endl;
    completionPending_ = true;
    result_ = Result();
    return result_;
  }
  target.Close();
  wroteInPlace_ = true;
  // The file holds the content now. A copy that cannot be removed holds the
  // same content, which the next reader finds in F and removes.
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
  return !Missing(GetLastError());
}

AtomicFile::Result AtomicFile::Apply(const CStdString& fileName, const std::string& content) {
  // Replaced whole when it can be; written into when another program holds it.
  AtomicFile whole(fileName);
  if (whole.Open(TextFile::EncodingAnsi)) {
    const bool written = whole.File().WriteBytes(content.data(), content.size());
    const Result replaced = whole.Commit(written);
    if (replaced.Ok() || replaced.step != FileResult::StepReplace || !HeldOpen(replaced.error)) return replaced;
  } else if (!HeldOpen(whole.GetResult().error)) {
    return whole.GetResult();
  }
  Stream target(winapi::OpenFile(fileName.c_str(), "r+b"));
  if (target.get() == nullptr)
    return FileResult::Failed(FileResult::StepReplace, FileResult::LastErrorOr(ERROR_ACCESS_DENIED), fileName);
  DWORD error = ERROR_SUCCESS;
  const Step step = Overwrite(target.get(), content, &error);
  // A write that fails midway leaves F cut and the copy in place, to be
  // applied again by the next reader.
  if (step != FileResult::StepNone) return FileResult::Failed(step, error, fileName);
  return Result();
}

bool AtomicFile::PendingContent(const CStdString& fileName, const FolderListing& listing, std::string* content,
                                Result* result) {
  *result = Result();
  content->clear();
  if (fileName.empty() || !LeftoversMayExist(fileName, listing)) return false;
  LeftoverCopy::Found copy = LeftoverCopy::Look(fileName);
  if (copy.kind == LeftoverCopy::Kind::Unreadable) {
    *result = copy.read;
    return false;
  }
  if (copy.kind != LeftoverCopy::Kind::Ours) return false;
  std::string now;
  bool present = false;
  *result = TextFile::ReadWhole(fileName, now, &present);
  if (!result->Ok() || !LeftoverCopy::Completes(copy, now)) return false;
  *content = std::move(copy.content);
  return true;
}

AtomicFile::Result AtomicFile::FinishInterrupted(const CStdString& fileName, const FolderListing& listing) {
  Result result;
  if (fileName.empty()) return result;
  const CStdString temporary = TemporaryName(fileName);
  const CStdString copy = CopyName(fileName);
  if (!LeftoversMayExist(fileName, listing)) return result;
  DeleteFileA(temporary.c_str());

  auto fail = [&](const Result& failed) {
    DebugLog::Message() << "AtomicFile::FinishInterrupted: could not complete " << fileName << " from " << copy
                        << " (" << failed.Describe() << ")" << std::endl;
    return failed;
  };
  LeftoverCopy::Found found = LeftoverCopy::Look(fileName);
  switch (found.kind) {
    case LeftoverCopy::Kind::Missing:
      return result;
    case LeftoverCopy::Kind::Unreadable:
      return fail(found.read);
    case LeftoverCopy::Kind::NotOurs:
    case LeftoverCopy::Kind::Ours:
      break;
  }

  // What F holds now tells what became of the write that left our copy.
  std::string now;
  bool present = false;
  if (found.kind == LeftoverCopy::Kind::Ours) {
    const Result read = TextFile::ReadWhole(fileName, now, &present);
    if (!read.Ok()) return fail(read);
    if (present && now == found.content) {
      // Applied already; only its removal was left.
      if (!DeleteFileA(copy.c_str()) && !Missing(GetLastError()))
        return fail(FileResult::Failed(FileResult::StepRemoveCopy, GetLastError(), copy));
      DebugLog::Message() << "AtomicFile::FinishInterrupted: " << fileName << " already holds " << copy
                          << "; the copy was removed" << std::endl;
      return result;
    }
    // A log that is gone is completed too: the copy holds what a call said it
    // recorded.
    if (LeftoverCopy::Completes(found, now)) {
      const Result applied = Apply(fileName, found.content);
      if (!applied.Ok()) return fail(applied);
      if (!DeleteFileA(copy.c_str()) && !Missing(GetLastError()))
        return fail(FileResult::Failed(FileResult::StepRemoveCopy, GetLastError(), copy));
      DebugLog::Message() << "AtomicFile::FinishInterrupted: completed " << fileName << " from " << copy
                          << std::endl;
      return result;
    }
    found.why = "was made for the log as it no longer is";
  }

  // Never applied: kept aside where nothing reads it as a log, and removed.
  CStdString aside;
  const Result kept = LeftoverCopy::SetAside(fileName, found.directory, &aside);
  if (!kept.Ok()) return fail(kept);
  DebugLog::Message() << "AtomicFile::FinishInterrupted: " << copy << " " << found.why
                      << ", so it does not replace " << fileName << (aside.empty() ? "" : "; kept as ") << aside
                      << " and removed" << std::endl;
  return result;
}
