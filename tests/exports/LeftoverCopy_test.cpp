// What lies beside a log under the name of the complete copy ("<log>.new")
// replaces the log only when it is our own complete copy for that log and the
// log is cut. Anything else (an empty file, damaged or planted bytes, an older
// log, a copy for the other log, one that never took effect, a folder) is
// kept aside and removed, and the call goes on from the log as it is; a copy
// the log already holds is removed and can never roll back a later log; one
// whose write into the log never began completes it.
#include <memory>
#include <string>
#include <vector>

#include "ExportTest.h"
#include "support/HeldFile.h"

using testing_support::CrLf;
using testing_support::FileExists;
using testing_support::HeldFile;
using testing_support::OwnCopy;
using testing_support::ReadBytes;
using testing_support::UnreadableCopies;
using testing_support::WriteBytes;

namespace {

class LeftoverCopyTest : public ExportTest {
 protected:
  void TearDown() override {
    RemoveCopies();
    ExportTest::TearDown();
  }

  static void RemoveCopies() {
    // A folder planted there holds one file.
    auto remove = [](const std::string& path) {
      DeleteFileA((path + "\\inside.txt").c_str());
      RemoveDirectoryA(path.c_str());
      DeleteFileA(path.c_str());
    };
    for (const std::string& log : {UsrPath(), UlfPath()}) {
      remove(log + ".new");
      for (const std::string& aside : UnreadableCopies(log + ".new")) remove(aside);
    }
  }

  static std::string Files(const std::vector<std::string>& items) {
    std::vector<std::string> lines{"[Printer_Files]"};
    for (const std::string& item : items) lines.push_back(item + "=1");
    lines.push_back("");
    return CrLf(lines);
  }

  static bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
};

// What is planted beside the log, made from the log's path and its bytes.
struct Planted {
  const char* name;
  std::string (*bytes)(const std::string& log, const std::string& now);
  bool folder;
  bool keptAside;  // false: our copy that the log already holds, simply removed
};

const Planted kPlanted[] = {
    {"an empty file", [](const std::string&, const std::string&) { return std::string(); }, false, true},
    {"random bytes",
     [](const std::string&, const std::string&) {
       static const char kGarbage[] = "\x13\x9c\0\xfe garbage \xff\x01";
       return std::string(kGarbage, sizeof(kGarbage) - 1);
     },
     false, true},
    // A log of fewer items, as a backup or an older installer might leave it.
    {"an older log",
     [](const std::string&, const std::string&) {
       return CrLf({"[Printer_Files]", "C:\\a.dll=1", ""});
     },
     false, true},
    {"our copy for the other log",
     [](const std::string& log, const std::string&) {
       const std::string other = log.substr(0, log.size() - 3) + (log.back() == 'r' ? "ulf" : "usr");
       return OwnCopy(other, CrLf({"[Install]", "Rolled back=1", ""}));
     },
     false, true},
    // Made for a write into the log as it was before it changed since: it
    // would roll the change back.
    {"our copy for the log as it no longer is",
     [](const std::string& log, const std::string&) {
       return OwnCopy(log, CrLf({"[Install]", "Rolled back=1", ""}), CrLf({"[Printer_Files]", "C:\\a.dll=1", ""}));
     },
     false, true},
    {"our copy with one byte changed",
     [](const std::string& log, const std::string& now) {
       std::string copy = OwnCopy(log, CrLf({"[Install]", "Damaged=1", ""}), "some base");
       copy[3] ^= 0x20;
       return copy;
     },
     false, true},
    // Applied already; only its removal was left.
    {"our copy that the log already holds",
     [](const std::string& log, const std::string& now) { return OwnCopy(log, now, "what it held before"); }, false,
     false},
    {"a folder", [](const std::string&, const std::string&) { return std::string(); }, true, true},
};

void Plant(const Planted& planted, const std::string& log) {
  const std::string copy = log + ".new";
  if (planted.folder) {
    ASSERT_TRUE(CreateDirectoryA(copy.c_str(), nullptr));
    ASSERT_TRUE(WriteBytes(copy + "\\inside.txt", "kept"));
  } else {
    ASSERT_TRUE(WriteBytes(copy, planted.bytes(log, ReadBytes(log))));
  }
}

TEST_F(LeftoverCopyTest, ARecordingReplacesItsLogOnlyFromItsOwnCompleteCopy) {
  for (const Planted& planted : kPlanted) {
    SCOPED_TRACE(planted.name);
    RemoveLogs();
    RemoveCopies();
    for (const char* item : {"C:\\a.dll", "C:\\b.dll", "C:\\c.dll"}) ASSERT_EQ(lib().AddFile("Printer", item), 1);
    ASSERT_NO_FATAL_FAILURE(Plant(planted, UsrPath()));
    const std::string plantedBytes = planted.folder ? std::string() : ReadBytes(UsrPath() + ".new");

    EXPECT_EQ(lib().AddFile("Printer", "C:\\d.dll"), 1);
    EXPECT_EQ(Usr(), Files({"C:\\a.dll", "C:\\b.dll", "C:\\c.dll", "C:\\d.dll"}));
    EXPECT_FALSE(FileExists(UsrPath() + ".new"));
    const std::vector<std::string> aside = UnreadableCopies(UsrPath() + ".new");
    if (!planted.keptAside) {
      EXPECT_TRUE(aside.empty());
      continue;
    }
    ASSERT_EQ(aside.size(), 1u);
    if (planted.folder) {
      EXPECT_TRUE(IsFolder(aside[0]));
      EXPECT_EQ(ReadBytes(aside[0] + "\\inside.txt"), "kept");
    } else {
      EXPECT_EQ(ReadBytes(aside[0]), plantedBytes);
    }
    // And the next call finds nothing more to do.
    EXPECT_EQ(lib().AddFile("Printer", "C:\\e.dll"), 1);
    EXPECT_EQ(UnreadableCopies(UsrPath() + ".new").size(), 1u);
  }
}

TEST_F(LeftoverCopyTest, AQueryReplacesItsLogOnlyFromItsOwnCompleteCopy) {
  for (const Planted& planted : kPlanted) {
    SCOPED_TRACE(planted.name);
    RemoveLogs();
    RemoveCopies();
    for (const char* driver : {"Laser A", "Laser B", "Laser C"}) ASSERT_EQ(lib().AddDriverName(driver, ""), 1);
    char* first = lib().GetAllDriverNames("");
    ASSERT_NE(first, nullptr);
    lib().CorLogFree(first);
    const std::string consolidated = Ulf();
    for (const char* driver : {"Laser A=1", "Laser B=1", "Laser C=1"})
      ASSERT_NE(consolidated.find(driver), std::string::npos) << consolidated;
    ASSERT_NO_FATAL_FAILURE(Plant(planted, UlfPath()));

    char* names = lib().GetAllDriverNames("");
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names, "Laser A\nLaser B\nLaser C\n");
    lib().CorLogFree(names);
    EXPECT_EQ(Ulf(), consolidated);
    EXPECT_FALSE(FileExists(UlfPath() + ".new"));
    EXPECT_EQ(UnreadableCopies(UlfPath() + ".new").size(), planted.keptAside ? 1u : 0u);
  }
}

// A copy that the log already holds but that cannot be removed stops every
// call that would write the log: were the log written meanwhile, the copy
// would later look like the completion of a cut log and roll it back.
// A write into the held log that was stopped before its first byte leaves the
// log as it was and the copy beside it: the write counts as done.
TEST_F(LeftoverCopyTest, OurCopyOfAWriteThatNeverBeganCompletesTheLog) {
  ASSERT_EQ(lib().AddFile("Printer", "C:\\a.dll"), 1);
  ASSERT_TRUE(WriteBytes(UsrPath() + ".new", OwnCopy(UsrPath(), Files({"C:\\a.dll", "C:\\b.dll"}), Usr())));
  EXPECT_EQ(lib().AddFile("Printer", "C:\\c.dll"), 1);
  EXPECT_EQ(Usr(), Files({"C:\\a.dll", "C:\\b.dll", "C:\\c.dll"}));
  EXPECT_FALSE(FileExists(UsrPath() + ".new"));
  EXPECT_TRUE(UnreadableCopies(UsrPath() + ".new").empty());
}

TEST_F(LeftoverCopyTest, AnAppliedCopyThatCannotBeRemovedNeverRollsBackALaterLog) {
  ASSERT_EQ(lib().AddFile("Printer", "C:\\a.dll"), 1);
  ASSERT_TRUE(WriteBytes(UsrPath() + ".new", OwnCopy(UsrPath(), Usr(), "what it held before")));
  {
    HeldFile holder(UsrPath() + ".new", HeldFile::kInUse);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(lib().AddFile("Printer", "C:\\b.dll"), 0);
    EXPECT_EQ(Usr(), Files({"C:\\a.dll"}));
  }
  EXPECT_EQ(lib().AddFile("Printer", "C:\\b.dll"), 1);
  EXPECT_FALSE(FileExists(UsrPath() + ".new"));
  EXPECT_EQ(lib().AddFile("Printer", "C:\\c.dll"), 1);
  EXPECT_EQ(Usr(), Files({"C:\\a.dll", "C:\\b.dll", "C:\\c.dll"}));
}

}  // namespace
