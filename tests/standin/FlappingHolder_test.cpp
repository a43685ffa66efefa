// The flapping holder that the multi-process tests set beside their files:
// while it runs, opens of the file now succeed and now fail, and every
// failure is a sharing violation; once stopped it leaves the file free and
// as it was. The same case runs against the stand-in and under Wine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "support/FlappingHolder.h"
#include "support/TestMachine.h"
#include "winapi/WinApi.h"

namespace {

using testing_support::FlappingHolder;

class FlappingHolderTest : public testing_support::MachineTest {};

TEST_F(FlappingHolderTest, OpensOfTheFileNowFailWithASharingViolationAndNowSucceed) {
  const std::string path = Scratch("CorFiles.usr");
  const std::string content = "[Install]\r\nPrinter=1\r\n";
  ASSERT_TRUE(testing_support::WriteBytes(path, content));

  FlappingHolder holder(path, 300, 300);
  ASSERT_TRUE(holder.Running());
  unsigned opened = 0;
  std::map<DWORD, unsigned> refused;  // by last error
  // Bounded in tries and time, not timed: it ends once both were seen a few times.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (unsigned attempt = 0; attempt < 1000000 && std::chrono::steady_clock::now() < deadline; ++attempt) {
    SetLastError(ERROR_SUCCESS);
    FILE* stream = winapi::OpenFile(path.c_str(), "rb");
    if (stream == nullptr) {
      ++refused[GetLastError()];
    } else {
      char buffer[64];
      const size_t got = std::fread(buffer, 1, sizeof(buffer), stream);
      std::fclose(stream);
      EXPECT_EQ(std::string(buffer, got), content);
      ++opened;
    }
    if (opened >= 5 && refused[ERROR_SHARING_VIOLATION] >= 5) break;
  }
  EXPECT_GE(opened, 5u);
  EXPECT_GE(refused[ERROR_SHARING_VIOLATION], 5u);
  EXPECT_EQ(refused.size(), 1u) << "every refusal is a sharing violation";

  EXPECT_GT(holder.Stop(), 0u);
  EXPECT_FALSE(holder.Running());
  EXPECT_EQ(testing_support::ReadBytes(path), content);
  EXPECT_TRUE(DeleteFileA(path.c_str())) << GetLastError();
}

}  // namespace
