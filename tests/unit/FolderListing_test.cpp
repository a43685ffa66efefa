// FolderListing: one listing of a folder answers whether the files whose
// names begin with its prefix exist, in any letter case, and answers for no
// other file.
#include "ini/FolderListing.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestMachine.h"

using testing_support::WriteBytes;

namespace {

class FolderListingTest : public testing_support::MachineTest {};

TEST_F(FolderListingTest, AnswersForTheNamesWithItsPrefixAndOnlyForThem) {
  ASSERT_TRUE(WriteBytes(Scratch("Log.usr"), "a"));
  ASSERT_TRUE(WriteBytes(Scratch("LOG.ulf.new"), "b"));
  ASSERT_TRUE(WriteBytes(Scratch("Other.txt"), "c"));
  const FolderListing listing(ScratchDir() + "\\", "log.");
  struct Case {
    std::string path;
    bool covered;
    bool mayExist;
  };
  const Case cases[] = {
      {Scratch("Log.usr"), true, true},
      {Scratch("log.USR"), true, true},          // any letter case
      {Scratch("Log.ulf.new"), true, true},
      {Scratch("Log.ulf"), true, false},         // missing, known without a lookup
      {Scratch("Log.usr.tmp"), true, false},
      {Scratch("Other.txt"), false, true},       // another prefix: not answered for
      {Scratch("Log"), false, true},
      {Scratch("sub\\Log.usr"), false, true},    // another folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(listing.Covers(c.path), c.covered);
    EXPECT_EQ(listing.MayExist(c.path), c.mayExist);
  }
}

TEST_F(FolderListingTest, AMissingFolderHoldsNothingAndAnEmptyListingAnswersForNothing) {
  const FolderListing missing(Scratch("absent") + "\\", "log.");
  EXPECT_TRUE(missing.Covers(Scratch("absent\\log.usr")));
  EXPECT_FALSE(missing.MayExist(Scratch("absent\\log.usr")));
  const FolderListing none;
  EXPECT_FALSE(none.Covers(Scratch("log.usr")));
  EXPECT_TRUE(none.MayExist(Scratch("log.usr")));
}

TEST(FolderListingPathTest, SplitsAPathAtItsLastSeparator) {
  EXPECT_EQ(FolderListing::FolderOf("C:\\a\\b.txt"), "C:\\a\\");
  EXPECT_EQ(FolderListing::NameOf("C:\\a\\b.txt"), "b.txt");
  EXPECT_EQ(FolderListing::FolderOf("b.txt"), "");
  EXPECT_EQ(FolderListing::NameOf("b.txt"), "b.txt");
}

}  // namespace
