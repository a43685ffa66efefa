// Logs that another program reads while setup programs record and query: the
// save writes into the held log, a write that a stopped process left is
// completed by the next call, and no acknowledged item is ever lost.
#include <memory>
#include <string>
#include <vector>

#include "ExportTest.h"
#include "support/ChildProcess.h"
#include "support/HeldFile.h"

using testing_support::ChildProcess;
using testing_support::CrLf;
using testing_support::FileExists;
using testing_support::HeldFile;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

namespace {

class HeldLogTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    RemoveLeftovers();
  }
  void TearDown() override {
    RemoveLeftovers();
    ExportTest::TearDown();
  }

  static void RemoveLeftovers() {
    for (const std::string& log : {UsrPath(), UlfPath()})
      for (const char* suffix : {".new", ".tmp"}) DeleteFileA((log + suffix).c_str());
  }

  static void ExpectNoLeftovers() {
    for (const std::string& log : {UsrPath(), UlfPath()})
      for (const char* suffix : {".new", ".tmp"}) EXPECT_FALSE(FileExists(log + suffix)) << log << suffix;
  }

  static std::string Files(const std::vector<std::string>& items) {
    std::vector<std::string> lines{"[Printer_Files]"};
    for (const std::string& item : items) lines.push_back(item + "=1");
    lines.push_back("");
    return CrLf(lines);
  }
};

TEST_F(HeldLogTest, ARecordingLogThatAnotherProgramReadsTakesEveryItem) {
  ASSERT_EQ(lib().AddFile("Printer", "C:\\a.dll"), 1);
  {
    HeldFile reader(UsrPath(), HeldFile::kCrtReader);
    ASSERT_TRUE(reader.held());
    EXPECT_EQ(lib().AddFile("Printer", "C:\\b.dll"), 1);
    EXPECT_EQ(lib().AddFile("Printer", "C:\\c.dll"), 1);
    EXPECT_EQ(Usr(), Files({"C:\\a.dll", "C:\\b.dll", "C:\\c.dll"}));
  }
  EXPECT_EQ(Usr(), Files({"C:\\a.dll", "C:\\b.dll", "C:\\c.dll"}));
  ExpectNoLeftovers();
}

TEST_F(HeldLogTest, AConsolidatedLogThatAnotherProgramReadsTakesEverything) {
  // The old consolidated log is longer than the new one (its comment goes),
  // so a write in place that did not set the file's end would leave a tail.
  ASSERT_TRUE(WriteBytes(UlfPath(), CrLf({"; " + std::string(300, 'x'), "[Install]", "Printer=1", "",
                                          "[Printer]", ""})));
  ASSERT_EQ(lib().AddFile("Printer", "C:\\recorded.dll"), 1);
  const std::string expected =
      CrLf({"[Install]", "Printer=1", "", "[Printer]", "", "[Printer_Files]", "C:\\recorded.dll=1", ""});
  {
    HeldFile reader(UlfPath(), HeldFile::kCrtReader);
    ASSERT_TRUE(reader.held());
    EXPECT_EQ(lib().IsInstalled("Printer"), 1);
    EXPECT_EQ(Ulf(), expected);
    EXPECT_FALSE(FileExists(UsrPath()));  // merged, then deleted

    // Consolidating again while it is still held changes nothing.
    EXPECT_EQ(lib().IsInstalled("Printer"), 1);
    EXPECT_EQ(Ulf(), expected);
  }
  ExpectNoLeftovers();
}

// A complete copy left beside a log by a process stopped during a write in
// place is applied by the next call, whatever is left of the log itself.
TEST_F(HeldLogTest, ALeftoverCopyIsAppliedBeforeTheNextCallReads) {
  struct Case {
    bool held;
    bool query;
  };
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.held ? "held " : "free ") + (c.query ? "query" : "recording"));
    RemoveLogs();
    RemoveLeftovers();
    const std::string complete = Files({"C:\\a.dll", "C:\\b.dll"});
    const std::string log = c.query ? UlfPath() : UsrPath();
    ASSERT_TRUE(WriteBytes(log, complete.substr(0, complete.size() / 2)));  // cut midway
    ASSERT_TRUE(WriteBytes(log + ".new", testing_support::OwnCopy(log, complete)));
    ASSERT_TRUE(WriteBytes(log + ".tmp", "stale"));
    {
      std::unique_ptr<HeldFile> reader;
      if (c.held) {
        reader.reset(new HeldFile(log, HeldFile::kCrtReader));
        ASSERT_TRUE(reader->held());
      }
      if (c.query) {
        EXPECT_EQ(lib().IsInstalled("Printer"), 0);  // files only, no component
        EXPECT_EQ(Ulf(), complete);
      } else {
        EXPECT_EQ(lib().AddFile("Printer", "C:\\c.dll"), 1);
        EXPECT_EQ(Usr(), Files({"C:\\a.dll", "C:\\b.dll", "C:\\c.dll"}));
      }
    }
    ExpectNoLeftovers();
  }
}

// A query lists the logs' folder once; a copy it applies there makes a log
// that the listing did not hold, and that log is read all the same.
TEST_F(HeldLogTest, AConsolidatedLogMadeFromItsCopyIsReadByTheSameQuery) {
  RemoveLogs();
  RemoveLeftovers();
  ASSERT_TRUE(WriteBytes(UlfPath() + ".new", testing_support::OwnCopy(UlfPath(), Files({"C:\\a.dll"}))));
  ASSERT_TRUE(lib().AddFile("Printer", "C:\\b.dll") == 1);
  EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  EXPECT_EQ(Ulf(), Files({"C:\\a.dll", "C:\\b.dll"}));
  ExpectNoLeftovers();
}

TEST_F(HeldLogTest, ALeftoverCopyThatCannotBeAppliedStopsTheCall) {
  const std::string complete = Files({"C:\\a.dll"});
  ASSERT_TRUE(WriteBytes(UsrPath(), complete.substr(0, 10)));
  ASSERT_TRUE(WriteBytes(UsrPath() + ".new", testing_support::OwnCopy(UsrPath(), complete)));
  {
    // Held without any sharing: neither replaced nor written in place.
    HeldFile holder(UsrPath(), HeldFile::kInUse);
    ASSERT_TRUE(holder.held());
    EXPECT_EQ(lib().AddFile("Printer", "C:\\b.dll"), 0);
  }
  EXPECT_EQ(ReadBytes(UsrPath() + ".new"), testing_support::OwnCopy(UsrPath(), complete));
  EXPECT_EQ(lib().AddFile("Printer", "C:\\b.dll"), 1);
  EXPECT_EQ(Usr(), Files({"C:\\a.dll", "C:\\b.dll"}));
  ExpectNoLeftovers();
}

#ifndef _WIN32
// args: the stop (k), the operation ("record" or "query"), the item.
CORLOG_CHILD_ROLE(StopAtFileCall) {
  if (args.size() != 3) return 90;
  const CorLogLibrary& l = CorLogLibrary::Get();
  if (!l.loadError.empty()) return 91;
  standin::StopAtFileCall(static_cast<unsigned>(std::stoul(args[0])));
  if (args[1] == "record") return l.AddFile("Printer", args[2].c_str()) == 1 ? 0 : 1;
  l.IsInstalled("Printer");
  return 0;
}

// Runs the operation in a child stopped at its k-th file-system call (a stop
// at a write leaves half of it written), for every k until one runs to its
// end. The log is held by a reader throughout; `check` looks at what the next
// call finds.
template <typename Reset, typename Check>
void StopAtEveryFileCall(const std::string& op, const std::string& heldLog, Reset reset, Check check) {
  unsigned k = 1;
  for (; k < 200; ++k) {
    SCOPED_TRACE("stopped at file call " + std::to_string(k));
    reset();
    int code = -1;
    {
      HeldFile reader(heldLog, HeldFile::kCrtReader);
      auto child = ChildProcess::Start("StopAtFileCall", {std::to_string(k), op, "C:\\stopped.dll"});
      ASSERT_NE(child, nullptr);
      ASSERT_TRUE(child->Wait(60000, &code));
      ASSERT_TRUE(code == 0 || code == standin::kStoppedExitCode) << code;
      check(code == 0);
    }
    if (code == 0) break;
  }
  EXPECT_GT(k, 10u);  // the retries and every step of the write in place were stopped at
}

TEST_F(HeldLogTest, ARecordingStoppedAtAnyStepLosesNoAcknowledgedItem) {
  // The item goes into the first section, so a write cut midway is no
  // longer the old log.
  auto log = [](const std::vector<std::string>& printerFiles) {
    std::vector<std::string> lines{"[Printer_Files]"};
    for (const std::string& item : printerFiles) lines.push_back(item + "=1");
    for (const char* line : {"", "[Other_Files]", "C:\\other.dll=1", ""}) lines.push_back(line);
    return CrLf(lines);
  };
  StopAtEveryFileCall(
      "record", UsrPath(),
      [&] {
        RemoveLeftovers();
        ASSERT_TRUE(WriteBytes(UsrPath(), log({"C:\\a.dll"})));
      },
      [&](bool acknowledged) {
        ASSERT_EQ(lib().AddFile("Printer", "C:\\next.dll"), 1);
        const std::string usr = Usr();
        const std::string with = log({"C:\\a.dll", "C:\\stopped.dll", "C:\\next.dll"});
        const std::string without = log({"C:\\a.dll", "C:\\next.dll"});
        if (acknowledged)
          EXPECT_EQ(usr, with);
        else
          EXPECT_TRUE(usr == with || usr == without) << usr;
        ExpectNoLeftovers();
      });
}

TEST_F(HeldLogTest, AQueryStoppedAtAnyStepLosesNothingAndDeletesNoSourceEarly) {
  const std::string old = CrLf({"[Old_Files]", "C:\\old.dll=1", ""});
  const std::string merged = CrLf({"[Old_Files]", "C:\\old.dll=1", "", "[Printer_Files]", "C:\\a.dll=1", ""});
  StopAtEveryFileCall(
      "query", UlfPath(),
      [&] {
        RemoveLeftovers();
        ASSERT_TRUE(WriteBytes(UlfPath(), old));
        ASSERT_TRUE(WriteBytes(UsrPath(), Files({"C:\\a.dll"})));
      },
      [&](bool) {
        // A source is gone only once a complete log that holds it exists.
        if (!FileExists(UsrPath())) {
          const std::string ulf = ReadBytes(FileExists(UlfPath() + ".new") ? UlfPath() + ".new" : UlfPath());
          EXPECT_EQ(ulf, merged);
        }
        lib().IsInstalled("Printer");
        EXPECT_EQ(Ulf(), merged);
        EXPECT_FALSE(FileExists(UsrPath()));
        ExpectNoLeftovers();
      });
}
#endif

}  // namespace
