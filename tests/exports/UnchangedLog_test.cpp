// A call that would give a log its very bytes again writes nothing: an item
// recorded again, a second query with nothing to merge. The log stays the
// same file (a replace would make a new one), and a call that does change it
// still writes it.
#include <string>

#include "ExportTest.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include "winapi/StandIn.h"
#endif

namespace {

// Which file of the file system holds the path: it changes when the file is
// replaced, not when it is read.
std::string FileIdentity(const std::string& path) {
#ifdef _WIN32
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(none)";
  BY_HANDLE_FILE_INFORMATION info;
  const bool got = GetFileInformationByHandle(file, &info) != FALSE;
  CloseHandle(file);
  if (!got) return "(unknown)";
  return std::to_string(info.nFileIndexHigh) + ":" + std::to_string(info.nFileIndexLow);
#else
  struct stat st;
  if (::stat(standin::MapPath(path).c_str(), &st) != 0) return "(none)";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
#endif
}

class UnchangedLogTest : public ExportTest {};

TEST_F(UnchangedLogTest, AnItemRecordedAgainWritesNothing) {
  ASSERT_EQ(lib().AddFile("Printer", "C:\\a.dll"), 1);
  ASSERT_EQ(lib().AddFile("Printer", "C:\\b.dll"), 1);
  const std::string bytes = Usr();
  const std::string identity = FileIdentity(UsrPath());
  for (const char* again : {"C:\\a.dll", "C:\\B.DLL"}) {
    SCOPED_TRACE(again);
    EXPECT_EQ(lib().AddFile("Printer", again), 1);  // each checked at once (below)
    EXPECT_EQ(Usr(), bytes);
    EXPECT_EQ(FileIdentity(UsrPath()), identity);
  }
  // Nothing to record (a link without component or brand) writes nothing either.
  EXPECT_EQ(lib().AddAnyItem("", "Child", 0, nullptr), 1);
  EXPECT_EQ(FileIdentity(UsrPath()), identity);
  // A new item still replaces the log.
  EXPECT_EQ(lib().AddFile("Printer", "C:\\c.dll"), 1);
  EXPECT_NE(FileIdentity(UsrPath()), identity);
  EXPECT_NE(Usr().find("C:\\c.dll=1"), std::string::npos);
}

TEST_F(UnchangedLogTest, AQueryWithNothingToMergeWritesNothing) {
  ASSERT_EQ(lib().AddAnyItem("Install", "Printer", 0, nullptr), 1);
  ASSERT_EQ(lib().AddDriverName("Laser", ""), 1);
  ASSERT_EQ(lib().IsInstalled("Printer"), 1);  // merges and writes the consolidated log
  const std::string bytes = Ulf();
  const std::string identity = FileIdentity(UlfPath());
  ASSERT_NE(identity, "(none)");
  // Checked after each call: a file system may give a later file the number
  // of one deleted before, so two replaces could look like none.
  EXPECT_EQ(lib().IsInstalled("Printer"), 1);
  EXPECT_EQ(FileIdentity(UlfPath()), identity);
  char* names = lib().GetAllDriverNames("");
  ASSERT_NE(names, nullptr);
  EXPECT_STREQ(names, "Laser\n");
  lib().CorLogFree(names);
  EXPECT_EQ(Ulf(), bytes);
  EXPECT_EQ(FileIdentity(UlfPath()), identity);
  // Something to merge: written again.
  ASSERT_EQ(lib().AddFile("Printer", "C:\\a.dll"), 1);
  EXPECT_EQ(lib().IsInstalled("Printer"), 1);
  EXPECT_NE(FileIdentity(UlfPath()), identity);
  EXPECT_NE(Ulf().find("C:\\a.dll=1"), std::string::npos);
}

// A query that finds nothing to merge may go on from what the query before
// it parsed, but only while the consolidated log holds the very same bytes:
// another writer's change at the same length is read.
TEST_F(UnchangedLogTest, AQueryAfterAnotherWritersChangeAnswersFromTheNewBytes) {
  ASSERT_EQ(lib().AddAnyItem("Install", "Printer", 0, nullptr), 1);
  ASSERT_EQ(lib().IsInstalled("Printer"), 1);
  ASSERT_EQ(lib().IsInstalled("Printer"), 1);  // from what the first one parsed
  std::string changed = Ulf();
  const size_t at = changed.find("Printer=");
  ASSERT_NE(at, std::string::npos) << changed;
  changed.replace(at, 7, "Scanner");
  ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), changed));
  EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  EXPECT_EQ(lib().IsInstalled("Scanner"), 1);
  EXPECT_EQ(Ulf(), changed);
}

}  // namespace
