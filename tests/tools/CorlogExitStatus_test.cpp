// corlog's exit statuses, one table for every subcommand: each situation is
// met by every subcommand that can meet it, on the same small log, and the
// status says which kind of failure it was (2 would fail again, 3 may be
// tried again, 4 is a file or the machine folder failing), with one line on
// stderr that names it. Whatever fails leaves the logs as they were.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ToolTest.h"
#include "support/ChildProcess.h"
#include "support/HeldFile.h"
#include "log/RecordingLock.h"
#include "system/Mutex.h"

#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

using tool_testing::ToolProcess;
using tool_testing::ToolResult;

namespace {

const char* const kLockName = RecordingLock::kMutexName;
const char kJapanese[] = "\xE6\x97\xA5";  // U+65E5: no character of code page 1252

// Takes the log lock and ends holding it: the next waiter finds it abandoned.
// The lock is never released, not even by a destructor at the exit.
CORLOG_CHILD_ROLE(ToolLockAbandon) {
  static Mutex* lock = new Mutex(kLockName);
  return lock->Wait(10000) ? 0 : 2;
}

// One subcommand as the table runs it: its usual arguments, and those that
// give it a text the log cannot hold (empty: it takes none such).
struct Subcommand {
  std::vector<std::string> args;
  std::vector<std::string> refused;
};

// What a situation expects of one subcommand: its status, and whether its
// one line on stderr names the situation (else stderr stays empty). -1: the
// subcommand cannot meet the situation.
struct Expect {
  int status;
  bool says;
};

constexpr Expect kSkip = {-1, false};

// The subcommands in the table's order: the recordings, the queries, the
// reading commands, then remove.
const size_t kSubcommands = 13;

std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

// Every expectation of a row the same but for the recordings and remove.
std::vector<Expect> Row(Expect recording, Expect installed, Expect drivers, Expect reading, Expect remove) {
  std::vector<Expect> row(6, recording);
  row.push_back(installed);
  row.push_back(drivers);
  for (int i = 0; i < 4; ++i) row.push_back(reading);
  row.push_back(remove);
  return row;
}

}  // namespace

class ExitStatusTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    file_ = Scratch("p.dll");
    ASSERT_TRUE(testing_support::WriteBytes(file_, "x"));
  }

  // The log every subcommand starts from: P installed with a file that
  // exists, and a recording log to hold.
  void WriteLogs() {
    RemoveLogs();
    ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), CrLf({"[Install]", "P=", "", "[P_Files]", file_ + "=1", ""})));
    ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), CrLf({"[P_Special]", "Marker=", ""})));
  }

  std::vector<Subcommand> Subcommands() const {
    const std::vector<Subcommand> subcommands = {
        {{"add-file", "C", "X"}, {"add-file", "C", "a\nb"}},
        {{"add-dir", "C", "X"}, {"add-dir", "C", "a\nb"}},
        {{"add-reg", "C", "X"}, {"add-reg", "C", "a=b"}},
        {{"add-key", "C", "X"}, {"add-key", " C", "X"}},
        {{"add", "C", "X", "--type", "file"}, {"add", "C", "X", "--type", "file", "--brand", "Acme "}},
        {{"add-driver", "D"}, {"add-driver", ";D"}},
        {{"installed", "P"}, {}},
        {{"drivers", "--brand", ""}, {}},
        {{"show"}, {}},
        {{"list"}, {}},
        {{"owner", file_}, {}},
        {{"verify"}, {}},
        {{"remove", "P"}, {"remove", "Install"}},
    };
    EXPECT_EQ(subcommands.size(), kSubcommands);
    return subcommands;
  }

  // The status, nothing on stdout when nothing was done, and on stderr
  // either nothing or one line "corlog: SUBCOMMAND: ..." that holds `words`
  // (a usage error adds the usage; a text the code page cannot hold is
  // refused before any subcommand is looked at, so its line names none).
  void Check(const std::string& situation, const std::vector<std::string>& args, const ToolResult& result,
             Expect expect, const std::string& words) {
    const std::string what = situation + ": corlog " + Joined(args);
    ASSERT_TRUE(result.ended) << what;
    EXPECT_EQ(result.exitCode, expect.status) << what << "\n" << result.err;
    if (expect.status >= 2) {
      EXPECT_EQ(result.out, "") << what;
    }
    if (!expect.says) {
      EXPECT_EQ(result.err, "") << what;
      return;
    }
    const std::string first = result.err.substr(0, result.err.find('\n'));
    const std::string prefix = words.find("U+") != std::string::npos ? "corlog: " : "corlog: " + args[0] + ": ";
    EXPECT_EQ(first.rfind(prefix, 0), 0u) << what << "\n" << result.err;
    EXPECT_NE(first.find(words), std::string::npos) << what << "\n" << result.err;
    if (words.find("unexpected argument") == std::string::npos) {
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << what << "\n" << result.err;
    }
  }

  // Runs every subcommand of the row one after another, each on a fresh log;
  // where it fails, the logs are as they were.
  void RunRow(const std::string& situation, const std::vector<Expect>& row, const std::string& words,
              std::vector<std::string> (*argsOf)(const Subcommand&, size_t, const ExitStatusTest&)) {
    const std::vector<Subcommand> subcommands = Subcommands();
    for (size_t i = 0; i < kSubcommands; ++i) {
      if (row[i].status < 0) continue;
      WriteLogs();
      const std::string usr = Usr();
      const std::string ulf = Ulf();
      const std::vector<std::string> args = argsOf(subcommands[i], i, *this);
      Check(situation, args, Run(args), row[i], words);
      if (row[i].status >= 2) {
        EXPECT_EQ(Usr(), usr) << situation << ": " << args[0];
        EXPECT_EQ(Ulf(), ulf) << situation << ": " << args[0];
      }
    }
  }

  std::string file_;
};

TEST_F(ExitStatusTest, ATextThatWouldBeRefusedAgainIsTwo) {
  const Expect done = {0, false};
  const Expect refused = {2, true};
  RunRow("nothing in the way", Row(done, done, done, done, done), "",
         [](const Subcommand& s, size_t, const ExitStatusTest&) { return s.args; });
  RunRow("a text the log cannot hold", Row(refused, kSkip, kSkip, kSkip, kSkip), "refused: ",
         [](const Subcommand& s, size_t, const ExitStatusTest&) { return s.refused; });
  // The log's own parts are no component of it: refused the same way.
  RunRow("the root as a component", Row(kSkip, kSkip, kSkip, kSkip, refused), "is part of the log itself",
         [](const Subcommand& s, size_t, const ExitStatusTest&) { return s.refused; });
  // list takes no text to put the character in.
  std::vector<Expect> codePage = Row(refused, refused, refused, refused, refused);
  codePage[9] = kSkip;
  RunRow("a character the code page cannot hold", codePage, "holds the character U+65E5",
         [](const Subcommand& s, size_t i, const ExitStatusTest&) {
           std::vector<std::string> args = s.args;
           if (i == 7 || i == 8 || i == 11)
             args.push_back(kJapanese);  // drivers --brand, show COMPONENT, verify COMPONENT
           else
             args.back() = kJapanese;
           return args;
         });
  RunRow("a usage error", Row(refused, refused, refused, refused, refused),
         "unexpected argument \"--no-such-option\"", [](const Subcommand& s, size_t, const ExitStatusTest&) {
           std::vector<std::string> args = s.args;
           args.push_back("--no-such-option");
           return args;
         });
}

// The commands that change the log need the lock and exit with 3 without
// it; the queries and the reading commands answer from the logs as they
// are, say so, and keep the status of their answer.
TEST_F(ExitStatusTest, TheLockNotHadOrAbandonedIsThreeForTheCommandsThatChangeTheLog) {
  const Expect tryAgain = {3, true};
  const Expect answered = {0, true};
  const std::vector<Expect> row = Row(tryAgain, answered, answered, answered, tryAgain);
  const std::vector<Subcommand> subcommands = Subcommands();
  WriteLogs();
  const std::string usr = Usr();
  const std::string ulf = Ulf();
  {
    Mutex lock(kLockName);
    ASSERT_TRUE(lock.Wait(0));
    // All at once: each waits its 3 seconds for the lock.
    std::vector<std::unique_ptr<ToolProcess>> processes;
    for (const Subcommand& s : subcommands) {
      processes.push_back(Start(s.args));
      ASSERT_NE(processes.back(), nullptr) << s.args[0];
    }
    for (size_t i = 0; i < kSubcommands; ++i)
      Check("the lock held by another process", subcommands[i].args, processes[i]->Wait(), row[i],
            "the log lock was not had within 3 seconds");
    lock.Release();
  }
  EXPECT_EQ(Usr(), usr);
  EXPECT_EQ(Ulf(), ulf);

  // The lock's holder ended holding it: each subcommand finds it abandoned
  // once (this process keeps the lock's name alive meanwhile).
  Mutex name(kLockName);
  for (size_t i = 0; i < kSubcommands; ++i) {
    std::unique_ptr<testing_support::ChildProcess> holder = testing_support::ChildProcess::Start("ToolLockAbandon");
    ASSERT_NE(holder, nullptr);
    int code = -1;
    ASSERT_TRUE(holder->Wait(30000, &code));
    ASSERT_EQ(code, 0);
    Check("the lock abandoned", subcommands[i].args, Run(subcommands[i].args), row[i],
          "the log lock was abandoned by a process that ended while holding it");
    EXPECT_EQ(Usr(), usr) << subcommands[i].args[0];
    EXPECT_EQ(Ulf(), ulf) << subcommands[i].args[0];
  }
  // The abandoned wait let go of it again: the next call has the lock.
  Check("after the abandoned lock", subcommands[0].args, Run(subcommands[0].args), {0, false}, "");
}

TEST_F(ExitStatusTest, ALogThatCannotBeReadIsFourForEverySubcommand) {
  const Expect failed = {4, true};
  const std::vector<Expect> row = Row(failed, failed, failed, failed, failed);
  const std::vector<Subcommand> subcommands = Subcommands();
  const std::string words = "(the read of " + UsrPath() + " failed, error code ";
  for (const auto kind : {testing_support::HeldFile::kInUse, testing_support::HeldFile::kReadLocked}) {
    const std::string situation =
        kind == testing_support::HeldFile::kInUse ? "the recording log in use" : "the recording log read-locked";
    for (size_t i = 0; i < kSubcommands; ++i) {
      WriteLogs();
      const std::string usr = Usr();
      const std::string ulf = Ulf();
      ToolResult result;
      {
        testing_support::HeldFile held(UsrPath(), kind);
        ASSERT_TRUE(held.held());
        result = Run(subcommands[i].args);
      }
      Check(situation, subcommands[i].args, result, row[i], words);
      EXPECT_EQ(Usr(), usr) << situation << ": " << subcommands[i].args[0];
      EXPECT_EQ(Ulf(), ulf) << situation << ": " << subcommands[i].args[0];
    }
  }
}

#ifndef _WIN32
TEST_F(ExitStatusTest, AMachineFolderThatIsAFileIsFourAndOneThatIsMissingIsEmptyOnlyForRecording) {
  const std::string plain = standin::MapPath(Scratch("plain"));
  ASSERT_TRUE(testing_support::WriteBytes(Scratch("plain"), "not a folder"));
  const Expect failed = {4, true};
  const std::vector<Subcommand> subcommands = Subcommands();
  for (size_t i = 0; i < kSubcommands; ++i) {
    std::vector<std::string> args = {"--machine", plain};
    args.insert(args.end(), subcommands[i].args.begin(), subcommands[i].args.end());
    ToolResult result = Run(args);
    // The line names the subcommand after the two options.
    std::vector<std::string> named(args.begin() + 2, args.end());
    Check("--machine naming a file", named, result, failed, "the machine folder " + plain + " is not a folder");
  }
  EXPECT_EQ(testing_support::ReadBytes(Scratch("plain")), "not a folder");

  // The commands that record (queries and remove consolidate) make the
  // folder and start from an empty log; the reading commands have nothing
  // to read there, and make nothing.
  const Expect done = {0, false};
  const Expect no = {1, false};
  const Expect missing = {4, true};
  const std::vector<Expect> row = Row(done, no, done, missing, {1, true});
  for (size_t i = 0; i < kSubcommands; ++i) {
    const std::string folder = Scratch("missing-" + std::to_string(i));
    std::vector<std::string> args = {"--machine", standin::MapPath(folder)};
    args.insert(args.end(), subcommands[i].args.begin(), subcommands[i].args.end());
    ToolResult result = Run(args);
    std::vector<std::string> named(args.begin() + 2, args.end());
    Check("--machine naming a missing folder", named, result, row[i],
          i == kSubcommands - 1 ? "no component \"P\" in the log" : " does not exist; nothing is shown");
    EXPECT_EQ(testing_support::FileExists(folder), row[i].status != 4) << named[0];
  }
}
#endif

// The consolidated log cannot be saved (a folder stands where its new content
// is written first): remove, which must save, exits with 4 and says nothing
// of what it would have removed; the queries answer from the logs as they
// are, with a note; the commands that do not write it are not concerned.
TEST_F(ExitStatusTest, AConsolidatedLogThatCannotBeSavedIsFourOnlyForRemove) {
  const Expect done = {0, false};
  const Expect noted = {0, true};
  const std::vector<Expect> row = Row(done, noted, noted, done, {4, true});
  const std::vector<Subcommand> subcommands = Subcommands();
  const std::string temporary = UlfPath() + ".tmp";
  for (size_t i = 0; i < kSubcommands; ++i) {
    WriteLogs();
    const std::string ulf = Ulf();
    ASSERT_TRUE(CreateDirectoryA(temporary.c_str(), nullptr));
    ToolResult result = Run(subcommands[i].args);
    ASSERT_TRUE(RemoveDirectoryA(temporary.c_str()));
    Check("the consolidated log cannot be saved", subcommands[i].args, result, row[i],
          UlfPath() + " could not be saved");
    EXPECT_EQ(Ulf(), ulf) << subcommands[i].args[0];
  }
  // remove names the step that failed, and its file.
  WriteLogs();
  ASSERT_TRUE(CreateDirectoryA(temporary.c_str(), nullptr));
  ToolResult result = Run({"remove", "P"});
  ASSERT_TRUE(RemoveDirectoryA(temporary.c_str()));
  const std::string start = "corlog: remove: the log could not be consolidated: the consolidated log " + UlfPath() +
                            " could not be saved (the open of " + temporary + " failed: it is a directory, error code ";
  EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
}

// A mistake of the caller is said, never taken for an answer: a component the
// log does not hold is one line and 1 where show, verify and remove would
// otherwise show, check or remove nothing; an empty COMPONENT, ITEM or NAME
// (an unset variable of a batch file) is refused as a text that would be
// refused again.
TEST_F(ExitStatusTest, AComponentTheLogDoesNotHoldIsOneAndAnEmptyNameIsTwo) {
  const Expect said = {1, true};
  const Expect no = {1, false};
  // installed answers no for it, as the library does; the rest take no component.
  std::vector<Expect> notHeld = Row(kSkip, no, kSkip, said, said);
  notHeld[9] = kSkip;   // list
  notHeld[10] = kSkip;  // owner: an item nobody recorded
  RunRow("a component the log does not hold", notHeld, "no component \"Nobody\" in the log",
         [](const Subcommand& s, size_t i, const ExitStatusTest&) {
           std::vector<std::string> args = s.args;
           if (i == 8 || i == 11)
             args.push_back("Nobody");  // show, verify
           else
             args.back() = "Nobody";
           return args;
         });
  const Expect refused = {2, true};
  std::vector<Expect> empty = Row(refused, refused, kSkip, refused, refused);
  empty[9] = kSkip;  // list takes no name
  RunRow("an empty name", empty, " is empty; nothing ", [](const Subcommand& s, size_t i, const ExitStatusTest&) {
    std::vector<std::string> args = s.args;
    if (i == 8 || i == 11)
      args.push_back("");  // show, verify
    else if (i < 5)
      args[1] = "";  // the COMPONENT of the recordings
    else
      args.back() = "";
    return args;
  });
}
