// The recording cycle of many entries: the bytes of one cycle per entry, in
// one read and one write, and nothing written when any entry is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports/RecordingCycle.h"
#include "support/TestMachine.h"
#include "support/WorkedExample.h"
#include "winapi/WinApi.h"

using testing_support::ReadBytes;
using testing_support::WriteBytes;
using Entry = RecordingCycle::Entry;
using Reason = RecordingResult::Reason;

namespace {

class RecordingCycleTest : public testing_support::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    Remove();
  }
  void TearDown() override {
    Remove();
    MachineTest::TearDown();
  }
  static std::string LogPath() { return RecordingCycle::ItemLogPath().FullPath().c_str(); }
  static std::string Log() { return ReadBytes(LogPath()); }
  static bool LogExists() { return testing_support::FileExists(LogPath()); }
  static void Remove() { DeleteFileA(LogPath().c_str()); }
  // The log as it was before, or none.
  static void Start(const std::string& bytes) {
    Remove();
    if (!bytes.empty()) {
      ASSERT_TRUE(WriteBytes(LogPath(), bytes));
    }
  }
};

// Every kind an entry can be, brands that differ from one entry to the next
// (and none between them), shared components, both driver lists, an entry
// with nothing to record and an item recorded twice.
std::vector<Entry> MixedEntries() {
  return {
      Entry::OfAnyItem("Install", "Printer", 0, "Corvane"),
      Entry::OfItem(1, "Printer", "C:\\Program Files\\Printer\\ui.dll", ""),
      Entry::OfAnyItem("Printer", "C:\\Program Files\\Printer", 2, "Corvane"),
      Entry::OfAnyItem("Printer", "HKEY_LOCAL_MACHINE\\Software\\Printer", 4, "Acme"),
      Entry::OfItem(3, "Printer", "HKEY_LOCAL_MACHINE\\Software\\Printer\\Path", ""),
      Entry::OfAnyItem("Printer", "Monitor", 0, "Corvane"),
      Entry::OfAnyItem("Monitor", "Monitor.lnk", 5, "Corvane"),
      Entry::OfAnyItem("Monitor", "Printer Tools", 6, "generic"),
      Entry::OfAnyItem("", "Nothing", 0, ""),
      Entry::OfAnyItem("Printer", "Note", 100, ""),
      Entry::OfDriverName("Sample Laser 100", "Corvane", 0),
      Entry::OfDriverName("Sample Laser 200", "", 1),
      Entry::OfDriverName("Sample Laser 300", "ZEB", 1),
      Entry::OfItem(1, "Printer", "C:\\Program Files\\Printer\\ui.dll", ""),
      Entry::OfAnyItem("Install", "Runtime", 0, "OEM"),
      Entry::OfAnyItem("Runtime", "C:\\Windows\\system32\\rt.dll", 1, "Tarn"),
  };
}

}  // namespace

TEST_F(RecordingCycleTest, ManyEntriesInOneCycleLeaveTheBytesOfOneCycleEach) {
  // From no log, from the worked example's log, and from a log with a line
  // the reader skips (so that the first write is not what was read).
  const std::string starts[] = {"", testing_support::WorkedExampleLog(),
                                "[Install]\r\nOld=\r\n\r\n[Old_Files]\r\nC:\\old.dll=1\r\nno key line\r\n\r\n"};
  for (const std::string& start : starts) {
    Start(start);
    for (const Entry& entry : MixedEntries()) RecordingCycle::RecordAll({entry});
    const std::string oneByOne = Log();

    Start(start);
    size_t refused = 99;
    const RecordingResult result = RecordingCycle::RecordAll(MixedEntries(), &refused);
    EXPECT_EQ(result.reason(), Reason::Recorded);
    EXPECT_EQ(refused, 99u) << "nothing refused";
    EXPECT_EQ(Log(), oneByOne) << "from:\n" << start;
    EXPECT_NE(oneByOne.find("\r\nC:\\Program Files\\Printer\\ui.dll=1\r\n"), std::string::npos) << oneByOne;
  }
}

TEST_F(RecordingCycleTest, ARefusedEntryFailsTheWholeCycleAndLeavesTheLogAsItWas) {
  struct Case {
    const char* what;
    Entry entry;
    RecordingResult::Refused culprit;
  };
  const Case cases[] = {
      {"a key that reads as a section line", Entry::OfItem(1, "C", "[x]", ""), RecordingResult::Refused::Item},
      {"an equals sign in a key", Entry::OfItem(2, "C", "C:\\a=b", ""), RecordingResult::Refused::Item},
      {"a blank at the end of an item", Entry::OfAnyItem("C", "C:\\a ", 3, "Acme"),
       RecordingResult::Refused::Item},
      {"the shared mark as a special item", Entry::OfAnyItem("C", "Shared", 7, ""), RecordingResult::Refused::Item},
      {"the shared mark as a driver name", Entry::OfDriverName("InstalledBy", "OEM", 0),
       RecordingResult::Refused::Item},
      {"a blank at the start of a component", Entry::OfItem(1, " C", "C:\\a", ""),
       RecordingResult::Refused::Component},
      {"a blank at the end of a brand", Entry::OfAnyItem("C", "C:\\a", 1, "Acme "),
       RecordingResult::Refused::BrandQualifier},
  };
  const std::string before = testing_support::WorkedExampleLog();
  for (const Case& c : cases) {
    const std::vector<Entry> entries = {Entry::OfItem(1, "C", "C:\\first.dll", ""),
                                        Entry::OfDriverName("Laser", "Corvane", 0), c.entry,
                                        Entry::OfItem(1, "C", "C:\\last.dll", "")};
    Start(before);
    size_t refused = 99;
    RecordingResult result = RecordingCycle::RecordAll(entries, &refused);
    EXPECT_EQ(result.reason(), Reason::Refused) << c.what;
    EXPECT_EQ(result.refused(), c.culprit) << c.what;
    EXPECT_EQ(refused, 2u) << c.what;
    EXPECT_EQ(Log(), before) << c.what << ": the entries before it are not written either";
    // Alone, the one-entry cycle: the same refusal, the same untouched log.
    result = RecordingCycle::RecordAll({c.entry}, &refused);
    EXPECT_EQ(result.reason(), Reason::Refused) << c.what;
    EXPECT_EQ(refused, 0u) << c.what;
    EXPECT_EQ(Log(), before) << c.what;
  }
  // Without a log, a refused cycle makes none.
  Start("");
  EXPECT_EQ(RecordingCycle::RecordAll({Entry::OfItem(1, "C", "C:\\a", ""), cases[0].entry}).reason(),
            Reason::Refused);
  EXPECT_FALSE(LogExists());
}

TEST_F(RecordingCycleTest, NoEntriesTouchNothingAndEntriesWithoutASectionRecordNothing) {
  Start("");
  EXPECT_EQ(RecordingCycle::RecordAll({}).reason(), Reason::NothingToRecord);
  EXPECT_FALSE(LogExists()) << "no cycle at all";
  const std::string before = testing_support::WorkedExampleLog();
  Start(before);
  EXPECT_EQ(RecordingCycle::RecordAll({Entry::OfAnyItem("", "A", 0, ""), Entry::OfAnyItem("", "B", 0, "")})
                .reason(),
            Reason::NothingToRecord);
  EXPECT_EQ(Log(), before);
  // One that records makes the cycle a recording one; the other is skipped.
  EXPECT_EQ(RecordingCycle::RecordAll({Entry::OfAnyItem("", "A", 0, ""), Entry::OfItem(1, "C", "C:\\a", "")})
                .reason(),
            Reason::Recorded);
  EXPECT_NE(Log().find("[C_Files]\r\nC:\\a=1\r\n"), std::string::npos);
  EXPECT_EQ(Log().find("A="), std::string::npos);
}
