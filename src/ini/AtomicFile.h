// Writes a file whole, so that no reader and no crash ever finds it cut: the
// new content goes to "F.tmp" beside it, is flushed to the disk, and then
// replaces F in one step (MoveFileExA with REPLACE_EXISTING|WRITE_THROUGH).
// A failure at any step leaves F as it was and removes the temporary file.
//
// Use: Open, write the lines into File(), then Commit. The result names the
// step that failed, the file it failed on and the Windows error code.
#ifndef CORLOG_INI_ATOMICFILE_H
#define CORLOG_INI_ATOMICFILE_H

#include <cstdint>

#include "common/CStdString.h"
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
  const CStdString& GetTemporaryName() const { return temporary_; }

  static CStdString TemporaryName(const CStdString& fileName) { return fileName + ".tmp"; }

 private:
  // Records the failure and removes the temporary file.
  Result Fail(Step step, DWORD error, const CStdString& file);
  void Discard();

  CStdString fileName_;
  CStdString temporary_;
  TextFile file_;
  Result result_;
  bool pending_;  // a temporary file exists that is not in place yet
};

#endif  // CORLOG_INI_ATOMICFILE_H
