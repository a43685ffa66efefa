// Writes a file whole, so that no reader and no crash ever finds it cut: the
// new content goes to "F.tmp" beside it, is flushed to the disk, and then
// replaces F in one step (MoveFileExA with REPLACE_EXISTING|WRITE_THROUGH).
// A failure at any step leaves F as it was and removes the temporary file.
//
// A program that reads F through the C run-time shares reading and writing
// but not deletion, so F cannot be replaced while it reads. With AllowInPlace,
// Commit then retries for about 200 ms and at last writes the content into F
// itself: it first puts the flushed temporary file beside F as "F.new" (a
// rename, so only a complete copy ever has that name), then overwrites F,
// sets its end, flushes it, and removes the copy. A process stopped midway
// leaves the copy, and FinishInterrupted, which every reader of F calls under
// the same lock before it reads, completes F from it.
//
// Use: Open, write the lines into File(), then Commit. The result names the
// step that failed, the file it failed on and the Windows error code.
#ifndef CORLOG_INI_ATOMICFILE_H
#define CORLOG_INI_ATOMICFILE_H

#include <cstdint>

#include "common/CStdString.h"
#include "ini/FolderListing.h"
#include "ini/TextFile.h"
#include "winapi/WinApi.h"

class AtomicFile {
 public:
  enum Step : uint32_t {
    StepNone = 0,  // nothing failed
    StepOpen,      // the temporary file could not be created
    StepWrite,     // a write to the temporary file failed
    StepFlush,     // the temporary file could not be pushed through to the disk
    StepReplace,   // the temporary file could not be put in the file's place
    StepCopy,      // the complete copy could not be put beside the file
    StepReadCopy,  // the complete copy could not be read back
    StepInPlaceWrite,  // writing into the held file failed
    StepTruncate,      // the held file's end could not be set
    StepInPlaceFlush,  // the held file could not be pushed through to the disk
    StepRemoveCopy,    // the copy could not be removed once the file held it
  };

  struct Result {
    Step step = StepNone;
    DWORD error = ERROR_SUCCESS;  // the Windows error code of the failed call
    CStdString file;              // the file that call was made on

    bool Ok() const { return step == StepNone; }
    // "open", "write", ... for reports; "done" when nothing failed.
    const char* StepName() const;
  };

  explicit AtomicFile(const CStdString& fileName);
  // A temporary file that was not committed is removed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file (replacing a stale one) in the encoding given;
  // false when it cannot be created (the result says why).
  bool Open(uint32_t encoding);
  // The temporary file, for the caller's lines while it is open.
  TextFile& File() { return file_; }
  // Flushes and closes the temporary file and puts it in place. `written` is
  // false when the caller saw one of its writes fail.
  Result Commit(bool written);

  const Result& GetResult() const { return result_; }
  const CStdString& GetFileName() const { return fileName_; }

  // Lets Commit write into a file that another program holds open (above).
  // Only for files whose readers call FinishInterrupted first.
  void AllowInPlace(bool allow) { allowInPlace_ = allow; }
  // True when the last Commit had to write into the held file.
  bool WroteInPlace() const { return wroteInPlace_; }

  // Completes a write into the held file that a stopped process left: when
  // "F.new" exists, its content replaces F (in place when F is held) and the
  // copy is removed, and a stale "F.tmp" with it. Call it under the lock
  // that serialises the writers of F, before reading F. Writes a diagnostic
  // line when it completed or failed to complete F. It looks up "F.new"
  // alone: a stale "F.tmp" without a copy stays until the next write of F
  // replaces it.
  static Result FinishInterrupted(const CStdString& fileName);
  // The same, taking from the listing whether "F.new" and "F.tmp" exist
  // when it answers for them (it must be made under the same lock); a stale
  // "F.tmp" that the listing shows is removed.
  static Result FinishInterrupted(const CStdString& fileName, const FolderListing& listing);
  // Whether "F.new" or "F.tmp" may exist: from the listing when it answers
  // for both, else whether "F.new" may exist, from one lookup.
  static bool LeftoversMayExist(const CStdString& fileName, const FolderListing& listing);

  static CStdString TemporaryName(const CStdString& fileName) { return fileName + ".tmp"; }
  static CStdString CopyName(const CStdString& fileName) { return fileName + ".new"; }

 private:
  // Records the failure and removes the temporary file.
  Result Fail(Step step, DWORD error, const CStdString& file);
  void Discard();
  Result CommitInPlace(DWORD replaceError);

  CStdString fileName_;
  CStdString temporary_;
  TextFile file_;
  Result result_;
  bool pending_;  // a temporary file exists that is not in place yet
  bool allowInPlace_;
  bool wroteInPlace_;
};

#endif  // CORLOG_INI_ATOMICFILE_H
