// Listing a folder with FindFirstFileA / FindNextFileA / FindClose: the
// wildcards, names compared without regard to case, and the error codes, on
// the stand-in as on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/CStdString.h"
#include "support/TestMachine.h"
#include "winapi/WinApi.h"

using testing_support::WriteBytes;

namespace {

class FolderListingTest : public testing_support::MachineTest {
 protected:
  // The names a pattern finds, folded and sorted (the order is the file
  // system's); the last error when it finds none.
  std::vector<std::string> Find(const std::string& pattern, DWORD* error = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
      if (error != nullptr) *error = GetLastError();
      return names;
    }
    do {
      names.push_back(CStdString(data.cFileName).Folded());
    } while (FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace

TEST_F(FolderListingTest, PatternsFindTheirNamesWhateverTheCase) {
  for (const char* name : {"CorFiles.ulf", "CorFiles.ulf.unreadable-20261224-101500", "corfiles.ULF.unreadable-x",
                           "CorFiles.ulf.unreadable.tmp", "notes.txt"})
    ASSERT_TRUE(WriteBytes(Scratch(name), std::string(name)));
  ASSERT_TRUE(CreateDirectoryA(Scratch("CorFiles.ulf.unreadable-dir").c_str(), nullptr));

  EXPECT_EQ(Find(Scratch("CorFiles.ulf.unreadable-*")),
            (std::vector<std::string>{"corfiles.ulf.unreadable-20261224-101500", "corfiles.ulf.unreadable-dir",
                                      "corfiles.ulf.unreadable-x"}));
  EXPECT_EQ(Find(Scratch("*.TXT")), (std::vector<std::string>{"notes.txt"}));
  EXPECT_EQ(Find(Scratch("corfiles.ul?")), (std::vector<std::string>{"corfiles.ulf"}));
  EXPECT_EQ(Find(Scratch("n*s.t*")), (std::vector<std::string>{"notes.txt"}));

  DWORD error = 0;
  EXPECT_TRUE(Find(Scratch("nothing*"), &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  error = 0;
  EXPECT_TRUE(Find(Scratch("no-such-folder\\*"), &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  // The size of a file comes with its name.
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(Scratch("notes.txt").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeLow, 9u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(FindNextFileA(find, &data));
  EXPECT_TRUE(FindClose(find));
}
