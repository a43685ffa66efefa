// The recording commands of corlog: what each writes into the recording log,
// their exit status without the log lock, and the diagnostic log option.
#include <memory>
#include <string>
#include <vector>

#include "ToolTest.h"
#include "support/HeldFile.h"
#include "support/WorkedExample.h"
#include "system/Mutex.h"

#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

using tool_testing::ToolProcess;
using tool_testing::ToolResult;

namespace {

// The tests take this mutex in their own process to keep the tool from getting the log lock. It
// must be the name the tool itself locks; with another one the commands would simply succeed.
const char kLockName[] = "8FD1B0BE-2E6D-4286-8B48-81FE97526E8D-CorLog";

}  // namespace

// Each command runs as a process of its own, so the log has to grow correctly across separate
// runs, and the outcome is compared with the shared worked example byte for byte.
TEST_F(ToolTest, TheSampleSessionRecordsTheLogOfTheLayoutExample) {
  const std::vector<std::vector<std::string>> session = {
      {"add", "Install", "Printer", "--type", "component", "--brand", "Corvane"},
      {"add-file", "Printer", "C:\\Windows\\system32\\prnui.dll"},
      {"add", "Printer", "C:\\Program Files\\Printer", "--type", "2", "--brand", "Corvane"},
      {"add-reg", "Printer", "HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer\\Path"},
      {"add-key", "Printer", "HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer"},
      {"add", "Printer", "Status Monitor", "--type", "component", "--brand", "Corvane"},
      {"add", "Status Monitor", "Status Monitor.lnk", "--type", "start-link", "--brand", "Corvane"},
      {"add-driver", "Sample Laser 100", "--brand", "Corvane"},
  };
  for (const auto& args : session) {
    ToolResult result = Run(args);
    EXPECT_EQ(result.exitCode, 0) << args[0];
    EXPECT_EQ(result.out, "") << args[0];
    EXPECT_EQ(result.err, "") << args[0];
  }
  EXPECT_EQ(Usr(), testing_support::WorkedExampleLog());
  EXPECT_FALSE(Exists(UlfPath())) << "recording never consolidates";
}

// Each case starts from no log, so the file must consist of exactly one section with one line.
TEST_F(ToolTest, EachRecordingCommandWritesItsSectionAndValue) {
  struct Case {
    std::vector<std::string> args;
    std::string section;
    std::string line;
  };
  // The section tells the group and the value tells the kind within it: a file and a directory
  // both go to C_Files, as X=1 and X=2. Components and special items have no value. A known brand
  // gets its usual spelling and a suffix (corvane becomes Corvane_ZuzeDU, generic becomes
  // OEM_ZuzeDU), an unknown one such as Acme is kept as given, and an empty one adds nothing to
  // the section name.
  const Case cases[] = {
      {{"add-file", "C", "X"}, "C_Files", "X=1"},
      {{"add-dir", "C", "X"}, "C_Files", "X=2"},
      {{"add-reg", "C", "X"}, "C_Reg", "X=1"},
      {{"add-key", "C", "X"}, "C_Reg", "X=2"},
      {{"add", "C", "X", "--type", "component"}, "C", "X="},
      {{"add", "C", "X", "--type", "file"}, "C_Files", "X=1"},
      {{"add", "C", "X", "--type", "directory"}, "C_Files", "X=2"},
      {{"add", "C", "X", "--type", "registry"}, "C_Reg", "X=1"},
      {{"add", "C", "X", "--type", "key"}, "C_Reg", "X=2"},
      {{"add", "C", "X", "--type", "start-link"}, "C_Start", "X=1"},
      {{"add", "C", "X", "--type", "start-folder"}, "C_Start", "X=2"},
      {{"add", "C", "X", "--type", "special"}, "C_Special", "X="},
      {{"add", "C", "X", "--type", "Start-Folder"}, "C_Start", "X=2"},
      {{"add", "C", "X", "--type", "0"}, "C", "X="},
      {{"add", "C", "X", "--type", "5"}, "C_Start", "X=1"},
      {{"add", "C", "X", "--type", "8"}, "C_Special", "X="},  // services cannot be recorded
      {{"add", "C", "X", "--type", "file", "--brand", "corvane"}, "C_Files,Corvane_ZuzeDU", "X=1"},
      {{"add", "C", "X", "--type", "file", "--brand", "Acme"}, "C_Files,Acme", "X=1"},
      {{"add", "C", "X", "--type", "file", "--brand", ""}, "C_Files", "X=1"},
      {{"add", "Install", "P", "--type", "component", "--brand", "Corvane"}, "Install", "P="},
      {{"add-driver", "D"}, "DriverList_Special", "D=1"},
      {{"add-driver", "D", "--brand", "generic"}, "DriverList_Special,OEM_ZuzeDU", "D=1"},
      {{"add-driver", "D", "--brand", "ZEB", "--new-list"}, "DriverListNew_Special,ZEB_ZuzeDU", "D=1"},
      {{"add-driver", "--new-list", "D", "--brand", "Tarn"}, "DriverListNew_Special,TARN_ZuzeDU", "D=1"},
  };
  for (const Case& c : cases) {
    // Without this the sections of earlier cases would still be in the file and the comparison
    // with a single section would fail.
    RemoveLogs();
    ToolResult result = Run(c.args);
    std::string what = c.args[0] + " ... " + c.args.back();
    EXPECT_EQ(result.exitCode, 0) << what;
    EXPECT_EQ(result.err, "") << what;
    EXPECT_EQ(Usr(), CrLf({"[" + c.section + "]", c.line, ""})) << what;
  }
}

TEST_F(ToolTest, WithoutTheLogLockEveryRecordingCommandExitsWithThreeAndRecordsNothing) {
  const std::vector<std::vector<std::string>> commands = {
      {"add-file", "C", "X"},
      {"add-dir", "C", "X"},
      {"add-reg", "C", "X"},
      {"add-key", "C", "X"},
      {"add", "C", "X", "--type", "file"},
      {"add-driver", "D", "--brand", "Corvane"},
  };
  {
    // The lock is held by the test process itself until the release at the end of this block,
    // longer than the 3 seconds that each command waits.
    Mutex lock(kLockName);
    ASSERT_TRUE(lock.Wait(0));
    // All at once: each waits its 3 seconds for the lock.
    std::vector<std::unique_ptr<ToolProcess>> processes;
    // Starting the six processes before waiting for the first lets their waits overlap, so the
    // test takes about 3 seconds instead of 18.
    for (const auto& args : commands) {
      processes.push_back(Start(args));
      ASSERT_NE(processes.back(), nullptr);
    }
    for (size_t i = 0; i < commands.size(); ++i) {
      ToolResult result = processes[i]->Wait();
      ASSERT_TRUE(result.ended);
      EXPECT_EQ(result.exitCode, 3) << commands[i][0];
      EXPECT_EQ(result.out, "") << commands[i][0];
      EXPECT_EQ(result.err, "corlog: " + commands[i][0] +
                                ": the log lock was not had within 3 seconds; nothing was recorded\n");
    }
    // Checked while the lock is still held, before the control run below creates the file.
    EXPECT_FALSE(Exists(UsrPath()));
    lock.Release();
  }
  // The control: the same command succeeds once the lock is free, so the lock was what stopped it.
  ToolResult result = Run(commands[0]);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Usr(), CrLf({"[C_Files]", "X=1", ""}));
}

TEST_F(ToolTest, TheDebugLogReceivesTheLibrarysDiagnosticLines) {
  // A key with "=" cannot be stored; the library says so on its diagnostic stream.
  const std::string line = "UninstallLog::AddItem: refused key that the log cannot hold: \"a=b\"";
#ifdef _WIN32
  const std::string file = Scratch("debug.txt");
  const std::string arg = file;
#else
  const std::string file = Scratch("debug.txt");
  const std::string arg = standin::MapPath(file);  // a host path, as a Linux user gives it
#endif
  // The option is accepted before the command as well as after its arguments.
  const std::vector<std::vector<std::string>> placements = {
      {"--debug-log", arg, "add-file", "C", "a=b"},
      {"add-file", "C", "a=b", "--debug-log", arg},
      {"add-file", "C", "a=b", "--debug-log", file},  // on the stand-in: a file of the simulated machine
  };
  for (const auto& args : placements) {
    // Each run starts without the file, so the comparison below shows that this one run wrote
    // exactly one line, ended by CR LF.
    DeleteFileA(file.c_str());
    ToolResult result = Run(args);
    // The refusal keeps its status and its message on stderr; the diagnostic line goes to the file
    // in addition.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "corlog: add-file: refused: the item holds \"=\"; nothing was recorded\n");
    EXPECT_EQ(testing_support::ReadBytes(file), line + "\r\n");
  }
  // Without the option nothing is written anywhere but the log.
  DeleteFileA(file.c_str());
  EXPECT_EQ(Run({"add-file", "C", "a=b"}).exitCode, 2);
  EXPECT_FALSE(Exists(file));
}

#ifndef _WIN32
// Two machine folders besides the fixture's own show where each recording went: the option alone,
// the environment alone, then both together, where the option wins.
TEST_F(ToolTest, TheMachineOptionChoosesTheSimulatedMachineBeforeTheEnvironment) {
  const std::string other = standin::MapPath(Scratch("other"));
  const std::string chosen = standin::MapPath(Scratch("chosen"));
  const std::string usr = "/drive_c/Windows/system32/CorFiles.usr";
  std::string bytes;

  ToolResult result = Run({"--machine", chosen, "add-file", "C", "X"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(testing_support::ReadBytes(chosen + usr, &bytes));
  EXPECT_EQ(bytes, CrLf({"[C_Files]", "X=1", ""}));
  // The fixture's own machine stays without a log, so the option replaced it and did not add a
  // second target.
  EXPECT_FALSE(Exists(UsrPath()));

  result = Run({"add-file", "C", "Y"}, {"CORLOG_MACHINE=" + other});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(testing_support::ReadBytes(other + usr, &bytes));
  EXPECT_EQ(bytes, CrLf({"[C_Files]", "Y=1", ""}));

  // Both are given and name different folders. Z must join X in the chosen one, while the other
  // still holds Y alone.
  result = Run({"add-file", "C", "Z", "--machine", chosen}, {"CORLOG_MACHINE=" + other});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(testing_support::ReadBytes(chosen + usr, &bytes));
  EXPECT_EQ(bytes, CrLf({"[C_Files]", "X=1", "Z=1", ""}));
  EXPECT_TRUE(testing_support::ReadBytes(other + usr, &bytes));
  EXPECT_EQ(bytes, CrLf({"[C_Files]", "Y=1", ""}));
  EXPECT_FALSE(Exists(UsrPath()));
}
#endif

// A refused text would be refused again (2), and so would an empty
// COMPONENT or ITEM (an unset variable of a batch file), which the tool
// refuses before the library would record a nameless component.
TEST_F(ToolTest, ARecordingThatRecordsNothingNamesTheReasonAndItsKind) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;
    int exitCode;
  };
  // COMPONENT is checked before ITEM, so with both empty only COMPONENT is named. White space at
  // an end and a leading ";" are refused as well as "=" and line breaks, and for a brand as well
  // as for a component.
  const Case cases[] = {
      {{"add-file", "C", "a\nb"}, "refused: the item holds a line break", 2},
      {{"add-reg", "C", ""}, "ITEM is empty", 2},
      {{"add-key", "C", "HKLM\\A=B"}, "refused: the item holds \"=\"", 2},
      {{"add-dir", " C", "X"}, "refused: the component has white space at one end", 2},
      {{"add", "C", "X", "--type", "file", "--brand", "Acme "}, "refused: the brand has white space at one end", 2},
      {{"add-driver", ";D", "--brand", "OEM"}, "refused: the driver name starts with \";\" or \"#\"", 2},
      {{"add", "", "Child", "--type", "component"}, "COMPONENT is empty", 2},
      {{"add", "", "Child", "--type", "component", "--brand", "Corvane"}, "COMPONENT is empty", 2},
      {{"add-file", "", "C:\\x.txt"}, "COMPONENT is empty", 2},
      {{"add-dir", "C", ""}, "ITEM is empty", 2},
      {{"add-key", "", ""}, "COMPONENT is empty", 2},
      {{"add", "C", "", "--type", "file"}, "ITEM is empty", 2},
      {{"add-driver", "", "--brand", "OEM"}, "NAME is empty", 2},
      {{"add-file", "", "--from", "-"}, "COMPONENT is empty", 2},
  };
  // The cases run twice, first without a log and then with one that holds an entry, to show that a
  // refusal neither starts a log nor disturbs what was recorded before.
  for (bool existing : {false, true}) {
    RemoveLogs();
    if (existing) {
      ASSERT_EQ(Run({"add-file", "C", "kept"}).exitCode, 0);
    }
    const std::string before = Usr();
    for (const Case& c : cases) {
      ToolResult result = Run(c.args);
      EXPECT_EQ(result.exitCode, c.exitCode) << c.reason;
      EXPECT_EQ(result.out, "") << c.reason;
      EXPECT_EQ(result.err, "corlog: " + c.args[0] + ": " + c.reason + "; nothing was recorded\n");
      EXPECT_EQ(Usr(), before) << c.reason;
    }
  }
}

// Saving writes the new log beside the old one, under the name with ".tmp", before the old one is
// replaced. A folder of that name makes the very first step fail, when the old log is still
// untouched.
TEST_F(ToolTest, ARecordingLogThatCannotBeWrittenIsNamedWithTheFailedStep) {
  ASSERT_EQ(Run({"add-file", "C", "X"}).exitCode, 0);
  const std::string before = Usr();
  // A folder where the new log is written first.
  const std::string temporary = UsrPath() + ".tmp";
  ASSERT_TRUE(CreateDirectoryA(temporary.c_str(), nullptr));
  ToolResult result = Run({"add-file", "C", "Y"});
  // The folder is removed before the expectations, so it is gone even if one of them fails.
  ASSERT_TRUE(RemoveDirectoryA(temporary.c_str()));
  // Status 4 stands for a log that could not be read or saved, apart from 2 for a refused text and
  // 3 for the missing lock.
  EXPECT_EQ(result.exitCode, 4);
  // Only the start and the end of the message are compared, because the number of the error code
  // is left open.
  const std::string start = "corlog: add-file: the recording log " + UsrPath() + " could not be saved (the open of " +
                            temporary + " failed: it is a directory, error code ";
  EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
  EXPECT_NE(result.err.find("); nothing was recorded\n"), std::string::npos) << result.err;
  EXPECT_EQ(Usr(), before);
}

TEST_F(ToolTest, ARecordingLogThatCannotBeReadIsNamed) {
  ASSERT_EQ(Run({"add-file", "C", "X"}).exitCode, 0);
  const std::string before = Usr();
  // Declared outside the block so that the file is free again when Usr() reads it below, while the
  // result is still at hand.
  ToolResult result;
  {
    testing_support::HeldFile lock(UsrPath(), testing_support::HeldFile::kReadLocked);
    // Without the hold the command would succeed and the expectations below would mislead, so the
    // test stops here.
    ASSERT_TRUE(lock.held());
    result = Run({"add-file", "C", "Y"});
  }
  EXPECT_EQ(result.exitCode, 4);
  const std::string start = "corlog: add-file: the recording log " + UsrPath() + " cannot be read (the read of " +
                            UsrPath() + " failed, error code ";
  EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
  EXPECT_NE(result.err.find("); nothing was recorded\n"), std::string::npos) << result.err;
  EXPECT_EQ(Usr(), before);
}

// A recording command gives up with status 3 when it does not get the lock, but a query can still
// read the logs. It answers, adds a note on stderr and leaves the merging to a later run.
TEST_F(ToolTest, AQueryWithoutTheLogLockSaysSoAndKeepsItsAnswer) {
  ASSERT_EQ(Run({"add", "Install", "Printer", "--type", "component"}).exitCode, 0);
  const std::string usr = Usr();
  const std::string note = ": the log lock was not had within 3 seconds; answered from the logs as they are, "
                           "nothing was consolidated\n";
  {
    Mutex lock(kLockName);
    ASSERT_TRUE(lock.Wait(0));
    // Both are started before either is waited for, so they share the 3 seconds.
    std::unique_ptr<ToolProcess> installed = Start({"installed", "Printer"});
    std::unique_ptr<ToolProcess> missing = Start({"installed", "Other"});
    ASSERT_NE(installed, nullptr);
    ASSERT_NE(missing, nullptr);
    ToolResult yes = installed->Wait();
    ToolResult no = missing->Wait();
    // Printer stands only in the recording log at this point, so the answer takes in entries that
    // were not merged yet.
    EXPECT_EQ(yes.exitCode, 0);
    EXPECT_EQ(yes.out, "yes\n");
    EXPECT_EQ(yes.err, "corlog: installed" + note);
    // The 1 means "no", just as with the lock; the note does not change the status.
    EXPECT_EQ(no.exitCode, 1);
    EXPECT_EQ(no.out, "no\n");
    EXPECT_EQ(no.err, "corlog: installed" + note);
    lock.Release();
  }
  EXPECT_EQ(Usr(), usr);
  EXPECT_FALSE(Exists(UlfPath()));
  // With the lock free the same query has no note and does the merging that was put off, after
  // which the recording log is gone.
  ToolResult result = Run({"installed", "Printer"});
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(Exists(UsrPath()));
}

#ifndef _WIN32
// Recording and removing need the lock, so both report that it could not be created, with the same
// cause. The drivers query names the folder itself as the cause, without speaking of the lock.
TEST_F(ToolTest, AMachineFolderThatIsAPlainFileIsNamedAsTheFailure) {
  const std::string plain = standin::MapPath(Scratch("plain"));
  ASSERT_TRUE(testing_support::WriteBytes(Scratch("plain"), "not a folder"));
  const std::string why = "the log lock could not be created: the machine folder " + plain + " is not a folder";
  ToolResult result = Run({"--machine", plain, "add-file", "C", "X"});
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.err, "corlog: add-file: " + why + "; nothing was recorded\n");
  // No log can be read there: no answer, not even an empty list.
  result = Run({"--machine", plain, "drivers", "--brand", "OEM"});
  // Empty output with status 0 would read as a brand without drivers, so the failure has to show
  // in the status.
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "corlog: drivers: the machine folder " + plain + " is not a folder; nothing was answered\n");
  result = Run({"--machine", plain, "remove", "C"});
  EXPECT_EQ(result.exitCode, 4);
  EXPECT_EQ(result.err, "corlog: remove: " + why + "; nothing was removed\n");
}
#endif
