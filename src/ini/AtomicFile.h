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
// the same lock before it reads, completes F from it. The copy carries a
// footer (LeftoverCopy.h) by which a reader tells it from anything else of
// its name: only our own complete copy for F is ever applied, and only while
// F is cut; whatever else lies there is kept aside and removed.
//
// A write into the held file that fails midway puts the old content back and
// reports the failure. Should even that fail, F is cut and the complete copy
// stays: the write then counts as done (CompletionPending), since every later
// reader completes F from the copy before it reads.
//
// Use: Open, write the lines into File(), then Commit. The result names the
// step that failed, the file it failed on and the Windows error code.
#ifndef CORLOG_INI_ATOMICFILE_H
#define CORLOG_INI_ATOMICFILE_H

#include <cstdint>

#include "common/CStdString.h"
#include "ini/FileResult.h"
#include "ini/FolderListing.h"
#include "ini/LeftoverCopy.h"
#include "ini/TextFile.h"
#include "winapi/WinApi.h"

class AtomicFile {
 public:
  using Step = FileResult::Step;
  using Result = FileResult;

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
  // True when the last Commit left the file cut and its complete copy beside
  // it, for the next reader to complete (above).
  bool CompletionPending() const { return completionPending_; }

  // Completes a write into the held file that a stopped process left: when
  // our own complete copy "F.new" lies beside a cut F, its content is written
  // to F (in place when F is held) and the copy is removed; a copy that F
  // already holds is removed; one that F shows was never begun or was undone,
  // and anything of that name that is not our copy for F, is kept aside as
  // "F.new.unreadable-<stamp>" and removed, with one line; a stale "F.tmp" is
  // removed. Call it under the lock that serialises the writers of F, before
  // reading F. A failure (a copy or F that cannot be read now, a copy that
  // cannot be removed or kept aside) leaves every file as it was: F must then
  // be neither read nor written, since a later write would let the copy roll
  // it back. It looks up "F.new" alone: a stale "F.tmp" without a copy stays
  // until the next write of F replaces it.
  static Result FinishInterrupted(const CStdString& fileName);
  // The same, taking from the listing whether "F.new" and "F.tmp" exist
  // when it answers for them (it must be made under the same lock); a stale
  // "F.tmp" that the listing shows is removed.
  static Result FinishInterrupted(const CStdString& fileName, const FolderListing& listing);
  // For readers that change nothing: true when our own complete copy waits
  // beside a cut F, content then holding what F will hold once it is applied.
  // A copy that cannot be read, or F, gives false with the result set.
  static bool PendingContent(const CStdString& fileName, const FolderListing& listing, std::string* content,
                             Result* result);
  // Whether "F.new" or "F.tmp" may exist: from the listing when it answers
  // for both, else whether "F.new" may exist, from one lookup.
  static bool LeftoversMayExist(const CStdString& fileName, const FolderListing& listing);

  static CStdString TemporaryName(const CStdString& fileName) { return fileName + ".tmp"; }
  static CStdString CopyName(const CStdString& fileName) { return LeftoverCopy::NameFor(fileName); }

 private:
  // Records the failure and removes the temporary file.
  Result Fail(Step step, DWORD error, const CStdString& file);
  void Discard();
  Result CommitInPlace(DWORD replaceError);
  // Writes the content of our complete copy into F, which is cut.
  static Result Apply(const CStdString& fileName, const std::string& content);

  CStdString fileName_;
  CStdString temporary_;
  TextFile file_;
  Result result_;
  bool pending_;  // a temporary file exists that is not in place yet
  bool allowInPlace_;
  bool wroteInPlace_;
  bool completionPending_;
};

#endif  // CORLOG_INI_ATOMICFILE_H
