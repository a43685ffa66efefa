// Opening a file that another program holds: the open fails with
// ERROR_SHARING_VIOLATION, which is what tells a caller to wait and try again
// (ERROR_ACCESS_DENIED would say it never may). The same cases run against
// the stand-in and against Windows (under Wine).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/HeldFile.h"
#include "support/TestMachine.h"
#include "winapi/WinApi.h"

namespace {

using testing_support::HeldFile;

class FileSharingTest : public testing_support::MachineTest {};

// The last error of an open of the file in the mode; 0 when it opened.
DWORD OpenError(const std::string& path, const char* mode) {
  SetLastError(ERROR_SUCCESS);
  FILE* stream = winapi::OpenFile(path.c_str(), mode);
  if (stream == nullptr) return GetLastError();
  std::fclose(stream);
  return 0;
}

TEST_F(FileSharingTest, AnOpenOfAHeldFileFailsWithASharingViolation) {
  const std::string path = Scratch("CorFiles.usr");
  ASSERT_TRUE(testing_support::WriteBytes(path, "[Install]\r\n"));
  const DWORD kShared = ERROR_SHARING_VIOLATION;
  {
    // Held without any sharing: no open at all.
    HeldFile held(path, HeldFile::kInUse);
    ASSERT_TRUE(held.held());
    EXPECT_EQ(OpenError(path, "rb"), kShared);
    EXPECT_EQ(OpenError(path, "r+b"), kShared);
    EXPECT_EQ(OpenError(path, "ab"), kShared);
    EXPECT_EQ(OpenError(path, "wb"), kShared);
  }
  {
    // Held without sharing reads: no open that reads.
    HeldFile held(path, HeldFile::kReadLocked);
    ASSERT_TRUE(held.held());
    EXPECT_EQ(OpenError(path, "rb"), kShared);
    EXPECT_EQ(OpenError(path, "r+b"), kShared);
  }
  EXPECT_EQ(OpenError(path, "rb"), 0u);
  EXPECT_EQ(testing_support::ReadBytes(path), "[Install]\r\n");  // no open changed it
}

TEST_F(FileSharingTest, AFileThatCannotBeOpenedForOtherReasonsIsNoSharingViolation) {
  // (A read-only file is left out: Wine, run as root, opens it for writing.)
  EXPECT_EQ(OpenError(ScratchDir(), "rb"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(OpenError(Scratch("missing.usr"), "rb"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenError(Scratch("no folder\\missing.usr"), "rb"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
