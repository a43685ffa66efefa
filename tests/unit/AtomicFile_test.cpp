// AtomicFile: a file written whole through a temporary file, and the result
// that tells which step failed, on which file, with which error code.
#include "ini/AtomicFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/HeldFile.h"
#include "support/TestMachine.h"
#include "winapi/WinApi.h"
#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

using testing_support::CrLf;
using testing_support::FileExists;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

class AtomicFileTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    path_ = Scratch("log.ini");
    ASSERT_TRUE(WriteBytes(path_, old_));
  }

  // Writes two lines to the path; the result of the whole write.
  AtomicFile::Result Save(uint32_t encoding = TextFile::EncodingAnsi, bool inPlace = false,
                          bool* wroteInPlace = nullptr) {
    AtomicFile out(path_);
    out.AllowInPlace(inPlace);
    if (!out.Open(encoding)) return out.GetResult();
    bool written = out.File().WriteString("[New]\n") && out.File().WriteString("k=2\n");
    AtomicFile::Result result = out.Commit(written);
    if (wroteInPlace != nullptr) *wroteInPlace = out.WroteInPlace();
    return result;
  }

  void ExpectNoLeftovers() {
    EXPECT_FALSE(FileExists(path_ + ".tmp"));
    EXPECT_FALSE(FileExists(path_ + ".new"));
  }

  std::string path_;
  const std::string old_ = CrLf({"[Old]", "k=1", ""});
};

TEST_F(AtomicFileTest, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  AtomicFile::Result result = Save();
  EXPECT_TRUE(result.Ok());
  EXPECT_STREQ(result.StepName(), "done");
  EXPECT_EQ(ReadBytes(path_), CrLf({"[New]", "k=2"}));
  EXPECT_FALSE(FileExists(path_ + ".tmp"));

  // A stale temporary file from an earlier crash is simply written over.
  ASSERT_TRUE(WriteBytes(path_ + ".tmp", std::string(5000, 'x')));
  EXPECT_TRUE(Save(TextFile::EncodingUtf16).Ok());
  EXPECT_EQ(ReadBytes(path_).substr(0, 4), std::string("\xFF\xFE[\0", 4));
  EXPECT_FALSE(FileExists(path_ + ".tmp"));
}

TEST_F(AtomicFileTest, EachFailedStepIsNamedAndLeavesTheFileAsItWas) {
  // A folder where the temporary file should go: the open fails.
  ASSERT_TRUE(CreateDirectoryA((path_ + ".tmp").c_str(), nullptr));
  AtomicFile::Result open = Save();
  EXPECT_EQ(open.step, FileResult::StepOpen);
  EXPECT_STREQ(open.StepName(), "open");
  EXPECT_EQ(open.file, path_ + ".tmp");
  EXPECT_NE(open.error, static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_TRUE(RemoveDirectoryA((path_ + ".tmp").c_str()));

  // Another program holds the file without sharing: the replace fails.
  AtomicFile::Result replace;
  {
    testing_support::HeldFile held(path_, testing_support::HeldFile::kInUse);
    ASSERT_TRUE(held.held());
    replace = Save();
  }
  EXPECT_EQ(replace.step, FileResult::StepReplace);
  EXPECT_STREQ(replace.StepName(), "replace");
  EXPECT_EQ(replace.file, path_);
  EXPECT_NE(replace.error, static_cast<DWORD>(ERROR_SUCCESS));
#ifndef _WIN32
  EXPECT_EQ(replace.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  // A full disk: the write fails, with the system's code.
  standin::SetDiskFull(true);
  AtomicFile::Result write = Save();
  standin::SetDiskFull(false);
  EXPECT_EQ(write.step, FileResult::StepWrite);
  EXPECT_STREQ(write.StepName(), "write");
  EXPECT_EQ(write.file, path_ + ".tmp");
  EXPECT_EQ(write.error, static_cast<DWORD>(ERROR_DISK_FULL));
#endif

  EXPECT_EQ(ReadBytes(path_), old_);
  EXPECT_FALSE(FileExists(path_ + ".tmp"));
}

TEST_F(AtomicFileTest, AWriteTheCallerSawFailIsNotPutInPlace) {
  AtomicFile out(path_);
  ASSERT_TRUE(out.Open(TextFile::EncodingAnsi));
  out.File().WriteString("[Half]\n");
  AtomicFile::Result result = out.Commit(false);
  EXPECT_EQ(result.step, FileResult::StepWrite);
  EXPECT_EQ(ReadBytes(path_), old_);
  EXPECT_FALSE(FileExists(path_ + ".tmp"));
}

TEST_F(AtomicFileTest, AFileThatAReaderHoldsIsWrittenInPlaceOnlyWhenAllowed) {
  testing_support::HeldFile reader(path_, testing_support::HeldFile::kCrtReader);
  ASSERT_TRUE(reader.held());

  // The reader shares no deletion, so the replace fails with access denied.
  bool inPlace = true;
  AtomicFile::Result refused = Save(TextFile::EncodingAnsi, false, &inPlace);
  EXPECT_EQ(refused.step, FileResult::StepReplace);
  EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(inPlace);
  EXPECT_EQ(ReadBytes(path_), old_);
  ExpectNoLeftovers();

  // It shares writing: the content goes into the file, whose end is set
  // after it (the old content was longer).
  AtomicFile::Result written = Save(TextFile::EncodingAnsi, true, &inPlace);
  EXPECT_TRUE(written.Ok()) << written.StepName() << " " << written.error;
  EXPECT_TRUE(inPlace);
  EXPECT_EQ(ReadBytes(path_), CrLf({"[New]", "k=2"}));
  ExpectNoLeftovers();
}

TEST_F(AtomicFileTest, FinishInterruptedAppliesACompleteCopyAndRemovesLeftovers) {
  enum Holder { kFree, kReader, kNoSharing };
  struct Case {
    const char* name;
    bool copy;
    Holder holder;
    bool ok;
    bool listed;  // with a listing of the folder made beforehand
  } cases[] = {
      {"copy, file free", true, kFree, true, false},
      {"copy, file read by another program", true, kReader, true, false},
      {"no copy", false, kReader, true, false},
      {"no copy, listed", false, kFree, true, true},
      {"copy, listed", true, kFree, true, true},
      {"copy, file held without sharing", true, kNoSharing, false, false},
  };
  const std::string complete = CrLf({"[New]", "k=2", ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteBytes(path_, old_.substr(0, 5)));  // cut midway
    if (c.copy) {
      ASSERT_TRUE(WriteBytes(path_ + ".new", testing_support::OwnCopy(path_, complete, old_)));
    }
    ASSERT_TRUE(WriteBytes(path_ + ".tmp", "stale"));
    AtomicFile::Result result;
    {
      std::unique_ptr<testing_support::HeldFile> holder;
      if (c.holder != kFree) {
        holder.reset(new testing_support::HeldFile(
            path_, c.holder == kReader ? testing_support::HeldFile::kCrtReader : testing_support::HeldFile::kInUse));
        ASSERT_TRUE(holder->held());
      }
      result = c.listed ? AtomicFile::FinishInterrupted(
                              path_, FolderListing(FolderListing::FolderOf(path_), "log.ini."))
                        : AtomicFile::FinishInterrupted(path_);
    }
    EXPECT_EQ(result.Ok(), c.ok) << result.StepName();
    // Without a copy, only a listing looks for the stale temporary file; the
    // next write replaces it in any case.
    EXPECT_EQ(FileExists(path_ + ".tmp"), !c.copy && !c.listed);
    if (c.ok) {
      EXPECT_EQ(ReadBytes(path_), c.copy ? complete : old_.substr(0, 5));
      EXPECT_FALSE(FileExists(path_ + ".new"));
      if (!c.copy && !c.listed) {
        EXPECT_TRUE(Save().Ok());
        EXPECT_FALSE(FileExists(path_ + ".tmp"));
      }
    } else {
      // Held without sharing, the log cannot even be read to tell what the
      // copy is to it.
      EXPECT_EQ(result.step, FileResult::StepRead);
      EXPECT_EQ(result.file, path_);
      EXPECT_EQ(ReadBytes(path_ + ".new"), testing_support::OwnCopy(path_, complete, old_));  // kept for the next try
      DeleteFileA((path_ + ".new").c_str());
    }
  }
}

}  // namespace
