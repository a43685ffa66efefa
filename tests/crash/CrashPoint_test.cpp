// Crash-point and fault-injection tests. Crash points: three recordings in a row and a query with all three
// sources, also into a log that another program holds open and after a write
// in place that was stopped midway, run in a child process that the stand-in
// stops right before its k-th call that changes a file, for every k they
// reach, as a plain kill and as each form of power loss (name changes that
// nothing forced to the disk, unflushed writes, or both, undone). After each
// stop the log must be exactly as an undisturbed run left it, holding all that
// the calls which returned acknowledged; no source may be gone before the
// consolidated log that holds it is in place; and the next call, in a fresh
// process, must answer as without the stop and leave exactly the files an
// undisturbed run leaves, so that it finishes or discards what the stop left.
//
// Fault injection: each of these calls, and `corlog remove`, run again and
// again in a child process whose k-th file or registry call fails with a
// chosen Windows error while the process goes on, for every k it makes. A
// call that answers 0 leaves every file as it was (a write that a stopped
// process left may have been completed) and no later call yields its item;
// one that answers 1 has its item in the log; no source is removed before
// the consolidated log that holds it is saved.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CorLog.h"
#include "common/CStdString.h"
#include "corlog/CommandRunner.h"
#include "corlog/ToolOptions.h"
#include "ini/LeftoverCopy.h"
#include "support/ChildProcess.h"
#include "support/HeldFile.h"
#include "support/RegistryValues.h"
#include "support/TestMachine.h"
#include "winapi/StandIn.h"
#include "winapi/WinApi.h"

using testing_support::ChildProcess;
using testing_support::CrLf;

namespace {

const char kLegacyKey[] = "Software\\Corvane\\UnstLog";
const unsigned kChildTimeoutMs = 60000;

std::string SystemFile(const std::string& name) { return testing_support::SystemDirectory() + "\\" + name; }

// Where a child leaves its answer: a host file outside the simulated disk, so
// that writing it is no call of the stand-in.
std::string ResultPath() { return standin::MachineRoot() + "/state/crash-result"; }

// The operations a child runs, by name; each answers the export's result.
int RunOperation(const std::string& name) {
  if (name.compare(0, 4, "add ") == 0) return AddFile("Printer", ("C:\\Program Files\\Printer\\" + name.substr(4)).c_str());
  if (name == "query") return IsInstalled("Legacy Tool");
  if (name.compare(0, 7, "remove ") == 0) {
    ToolOptions options;
    options.command = ToolOptions::Command::Remove;
    options.component = name.substr(7);
    std::ostringstream out;
    std::ostringstream err;
    return CommandRunner::Run(options, out, err) == 0 ? 1 : 0;
  }
  return -1;
}

const char* const kStopNames[] = {"Kill", "PowerLoss", "PowerLossKeepingWrites", "PowerLossKeepingNames"};

// args: how (a kStopNames index), stop before call k (0: none), then the
// operations to run one after another. The result file gets one line per
// operation that returned, with its result, as soon as it returned; at the end
// the number of calls and their descriptions. With power loss the power also
// goes once the operations have returned, so what they acknowledged must
// survive it.
CORLOG_CHILD_ROLE(CrashOperations) {
  if (args.size() < 3) return 98;
  const standin::Stop how = static_cast<standin::Stop>(std::stoi(args[0]));
  standin::ArmCrashPoints(static_cast<unsigned>(std::stoul(args[1])), how);
  std::ofstream out(ResultPath(), std::ios::trunc);
  for (size_t i = 2; i < args.size(); ++i) out << "returned " << RunOperation(args[i]) << std::endl;
  out << "calls " << standin::FileCallCount() << "\n";
  for (const std::string& call : standin::CountedCalls()) out << call << "\n";
  out.close();
  if (how != standin::Stop::kKill) standin::StopNow();
  return 0;
}

// args: the error code, the call k to fail (0: none), then the operations.
// The result file as for CrashOperations, with the fault counter's calls.
CORLOG_CHILD_ROLE(FaultOperations) {
  if (args.size() < 3) return 98;
  standin::FailFileCall(static_cast<unsigned>(std::stoul(args[1])), static_cast<DWORD>(std::stoul(args[0])));
  std::ofstream out(ResultPath(), std::ios::trunc);
  for (size_t i = 2; i < args.size(); ++i) out << "returned " << RunOperation(args[i]) << std::endl;
  const std::vector<std::string> calls = standin::FaultCalls();
  standin::DisarmFaults();
  out << "calls " << calls.size() << "\n";
  for (const std::string& call : calls) out << call << "\n";
  return 0;
}

struct ChildRun {
  int exitCode = -1;
  std::vector<int> results;  // of the operations that returned
  bool finished = false;  // all returned and the calls were counted
  unsigned calls = 0;
  std::vector<std::string> descriptions;
};

// Runs the operations in a child in the role, with its first two arguments.
ChildRun RunRole(const char* role, const std::string& first, unsigned k, const std::vector<std::string>& operations) {
  ChildRun run;
  ::unlink(ResultPath().c_str());
  std::vector<std::string> args = {first, std::to_string(k)};
  args.insert(args.end(), operations.begin(), operations.end());
  std::unique_ptr<ChildProcess> child = ChildProcess::Start(role, args);
  if (child == nullptr || !child->Wait(kChildTimeoutMs, &run.exitCode)) return run;
  std::ifstream in(ResultPath());
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 9, "returned ") == 0) {
      run.results.push_back(std::stoi(line.substr(9)));
    } else if (line.compare(0, 6, "calls ") == 0) {
      run.finished = true;
      run.calls = static_cast<unsigned>(std::stoul(line.substr(6)));
    } else if (run.finished) {
      run.descriptions.push_back(line);
    }
  }
  return run;
}

ChildRun RunChild(const std::vector<std::string>& operations, unsigned stopAt = 0,
                  standin::Stop how = standin::Stop::kKill) {
  return RunRole("CrashOperations", std::to_string(static_cast<int>(how)), stopAt, operations);
}

// The operations with the k-th file or registry call failing with the error.
ChildRun RunFailing(const std::vector<std::string>& operations, unsigned k, DWORD error) {
  return RunRole("FaultOperations", std::to_string(error), k, operations);
}

// What the operations leave: every file of the system folder whose name starts
// with "corfiles" (the logs and anything beside them), and what the legacy
// registry key holds.
struct Disk {
  std::map<std::string, std::string> files;  // folded name -> bytes
  std::string legacyKey;  // its subkeys and values, empty when it is gone

  bool Has(const std::string& name) const { return files.count(CStdString(name).Folded()) != 0; }
  std::string Bytes(const std::string& name) const {
    auto it = files.find(CStdString(name).Folded());
    return it == files.end() ? std::string() : it->second;
  }
  bool operator==(const Disk& other) const { return files == other.files && legacyKey == other.legacyKey; }

  // The log as the next call takes it ("(none)" when there is none): while a
  // write in place is under way (each byte of the log the old content's or the
  // new one's), our complete copy beside it stands for it.
  std::string LogAsTaken(const std::string& log) const {
    const std::string copy = log + ".new";
    if (Has(copy)) {
      const LeftoverCopy::Found found = LeftoverCopy::Parse(SystemFile(log), Bytes(copy));
      const std::string now = Bytes(log);
      if (LeftoverCopy::Completes(found, now)) return found.content;
    }
    return Has(log) ? Bytes(log) : "(none)";
  }

  std::string Describe() const {
    std::ostringstream text;
    for (const auto& file : files) text << file.first << " (" << file.second.size() << " bytes) ";
    text << (legacyKey.empty() ? "no legacy key" : "legacy key " + legacyKey);
    return text.str();
  }
};

// The legacy key's subkeys with their string values, as "[subkey]name=value".
std::string LegacyKeyText() {
  if (!testing_support::KeyExists(HKEY_LOCAL_MACHINE, kLegacyKey)) return std::string();
  std::string text = "(key)";
  for (const std::string& subkey : testing_support::SubkeyNames(HKEY_LOCAL_MACHINE, kLegacyKey)) {
    text += "[" + subkey + "]";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kLegacyKey) + "\\" + subkey).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      continue;
    for (DWORD index = 0;; ++index) {
      char name[256];
      BYTE data[1024];
      DWORD nameSize = sizeof(name);
      DWORD dataSize = sizeof(data);
      if (RegEnumValueA(key, index, name, &nameSize, nullptr, nullptr, data, &dataSize) != ERROR_SUCCESS) break;
      text += std::string(name, nameSize) + "=" + std::string(reinterpret_cast<char*>(data), dataSize) + ";";
    }
    RegCloseKey(key);
  }
  return text;
}

void PrintTo(const Disk& disk, std::ostream* out) { *out << disk.Describe(); }

Disk ReadDisk() {
  Disk disk;
  const std::string folder = testing_support::SystemDirectory();
  if (DIR* dir = ::opendir(standin::MapPath(folder).c_str())) {
    while (struct dirent* entry = ::readdir(dir)) {
      std::string folded = CStdString(entry->d_name).Folded();
      // A copy of ours that never took effect is kept aside by the next call;
      // what it holds was never acknowledged, so it does not count here.
      if (folded.find(".unreadable-") != std::string::npos) continue;
      if (folded.compare(0, 8, "corfiles") == 0)
        disk.files[folded] = testing_support::ReadBytes(folder + "\\" + entry->d_name);
    }
    ::closedir(dir);
  }
  disk.legacyKey = LegacyKeyText();
  return disk;
}

// What a run left goes: the logs and the files beside them, and the keys the
// set-up seeded, with whatever the run left of them.
void ClearDisk(testing_support::RegistrySeed& seed) {
  for (const auto& file : ReadDisk().files) {
    std::string path = SystemFile(file.first);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  }
  seed.Restore();
}

// Files of some hundred items each, longer than a stream's 4 KB buffer, so
// that a stop at a write leaves a cut file behind: the stop writes half of
// the write it stops at.
std::vector<std::string> ItemSection(const std::string& section, const std::string& folder, int count) {
  std::vector<std::string> lines = {"[" + section + "]"};
  for (int i = 0; i < count; ++i) lines.push_back(folder + "\\file" + std::to_string(i) + ".dll=1");
  lines.push_back("");
  return lines;
}

std::vector<std::string> Joined(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> lines;
  for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
  return lines;
}

// A recording log that an earlier installer left. The items recorded go into
// its first sections, so that every later byte moves and a log cut or mixed
// midway differs from both the old and the new one.
void SetUpRecording(testing_support::RegistrySeed&) {
  ASSERT_TRUE(testing_support::WriteBytes(
      SystemFile("CorFiles.usr"),
      CrLf(Joined({{"[Install]", "Printer=1", "Scanner=1", ""},
                   ItemSection("Printer_Files", "C:\\Program Files\\Printer", 2),
                   ItemSection("Scanner_Files", "C:\\Program Files\\Scanner", 120)}))));
}

// What a write in place that was stopped midway leaves: the log cut, and our
// complete copy of the new content beside it.
void LeaveInterruptedWrite(const std::string& log) {
  const std::string path = SystemFile(log);
  const std::string complete = testing_support::ReadBytes(path);
  ASSERT_TRUE(testing_support::WriteBytes(path + ".new",
                                          complete + LeftoverCopy::Footer(path, complete, "the log before")));
  ASSERT_TRUE(testing_support::WriteBytes(path, complete.substr(0, complete.size() / 2)));
}

void SetUpInterruptedRecording(testing_support::RegistrySeed& seed) {
  ASSERT_NO_FATAL_FAILURE(SetUpRecording(seed));
  LeaveInterruptedWrite("CorFiles.usr");
}

// All three sources of a query: the consolidated log, the recording log, and
// the legacy log (registry key and "Corfiles.log").
void SetUpQuery(testing_support::RegistrySeed& seed) {
  ASSERT_TRUE(testing_support::WriteBytes(
      SystemFile("CorFiles.ulf"),
      CrLf(Joined({{"[Install]", "Printer=1", ""}, ItemSection("Printer_Files", "C:\\Program Files\\Printer", 120)}))));
  ASSERT_TRUE(testing_support::WriteBytes(
      SystemFile("CorFiles.usr"),
      CrLf(Joined({{"[Install]", "Scanner=1", ""}, ItemSection("Scanner_Files", "C:\\Program Files\\Scanner", 10)}))));
  const std::string key = kLegacyKey;
  ASSERT_TRUE(seed.HoldsText(HKEY_LOCAL_MACHINE, key + "\\Install", "Legacy Tool", "1"));
  ASSERT_TRUE(seed.HoldsText(HKEY_LOCAL_MACHINE, key + "\\Legacy Tool_Files", "C:\\Legacy\\tool.exe", "1"));
  ASSERT_TRUE(testing_support::WriteBytes(SystemFile("Corfiles.log"),
                                          CrLf({"[File_Files]", "C:\\Legacy\\file.dll=1", ""})));
}

void SetUpInterruptedQuery(testing_support::RegistrySeed& seed) {
  ASSERT_NO_FATAL_FAILURE(SetUpQuery(seed));
  LeaveInterruptedWrite("CorFiles.ulf");
}

struct Scenario {
  const char* name;
  std::function<void(testing_support::RegistrySeed&)> setUp;  // writes the files; seeds its keys through the seed
  std::vector<std::string> operations;  // run in one process
  std::string nextOperation;  // run in a fresh one afterwards
  const char* log;  // the log the operations write
  std::vector<const char*> sources;  // files they merge and then delete
  bool legacyKey;  // whether the legacy registry key is a source too
  const char* heldLog;  // a log that another program reads throughout, or null
};

// The scenarios: the name, the set-up, the operations, the next call, the log
// they write, the sources they merge and delete, whether the legacy key is one,
// and the log that another program reads throughout (so that it cannot be
// replaced and is written in place), if any.
const Scenario kRecording = {"Recording", SetUpRecording, {"add a.dll", "add b.dll", "add c.dll"}, "add d.dll",
                             "CorFiles.usr", {}, false, nullptr};
const Scenario kRecordingHeld = {"RecordingIntoAHeldLog", SetUpRecording, {"add a.dll"}, "add d.dll",
                                 "CorFiles.usr", {}, false, "CorFiles.usr"};
// The operation first completes the log from its copy: by a replace, or in
// place when the log is held.
const Scenario kRecordingInterrupted = {"RecordingAfterAnInterruptedWrite", SetUpInterruptedRecording, {"add a.dll"},
                                        "add d.dll", "CorFiles.usr", {}, false, nullptr};
const Scenario kRecordingInterruptedHeld = {"RecordingAfterAnInterruptedWriteInAHeldLog", SetUpInterruptedRecording,
                                            {"add a.dll"}, "add d.dll", "CorFiles.usr", {}, false, "CorFiles.usr"};
const Scenario kQuery = {"Query", SetUpQuery, {"query"}, "query", "CorFiles.ulf", {"CorFiles.usr", "Corfiles.log"},
                         true, nullptr};
const Scenario kQueryHeld = {"QueryIntoAHeldLog", SetUpQuery, {"query"}, "query", "CorFiles.ulf",
                             {"CorFiles.usr", "Corfiles.log"}, true, "CorFiles.ulf"};
const Scenario kQueryInterrupted = {"QueryAfterAnInterruptedWrite", SetUpInterruptedQuery, {"query"}, "query",
                                    "CorFiles.ulf", {"CorFiles.usr", "Corfiles.log"}, true, nullptr};

// For the fault sweeps, each scenario runs one operation.
const Scenario kRecordingOne = {"Recording", SetUpRecording, {"add a.dll"}, "add d.dll", "CorFiles.usr", {}, false,
                                nullptr};
const Scenario kRemove = {"Remove", SetUpQuery, {"remove Scanner"}, "query", "CorFiles.ulf",
                          {"CorFiles.usr", "Corfiles.log"}, true, nullptr};

struct Case {
  const Scenario* scenario;
  standin::Stop how;
};

std::string CaseName(const Case& c) { return std::string(c.scenario->name) + kStopNames[static_cast<int>(c.how)]; }
void PrintTo(const Case& c, std::ostream* out) { *out << CaseName(c); }
std::string TestName(const testing::TestParamInfo<Case>& info) { return CaseName(info.param); }

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Scenario* scenario : {&kRecording, &kRecordingHeld, &kRecordingInterrupted, &kRecordingInterruptedHeld,
                                   &kQuery, &kQueryHeld, &kQueryInterrupted})
    for (standin::Stop how : {standin::Stop::kKill, standin::Stop::kPowerLoss, standin::Stop::kPowerLossKeepingWrites,
                              standin::Stop::kPowerLossKeepingNames})
      cases.push_back({scenario, how});
  return cases;
}

class CrashPointTest : public testing_support::MachineTest, public testing::WithParamInterface<Case> {
 protected:
  void Reset() {
    ClearDisk(Seed());
    GetParam().scenario->setUp(Seed());
  }
  std::vector<std::string> FirstOperations(size_t count) const {
    const std::vector<std::string>& all = GetParam().scenario->operations;
    return std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
  }
};

TEST_P(CrashPointTest, EachStopLeavesAWholeLogAndTheNextCallFinishes) {
  const Scenario& scenario = *GetParam().scenario;
  const standin::Stop how = GetParam().how;
  const size_t count = scenario.operations.size();
  std::unique_ptr<testing_support::HeldFile> reader;
  if (scenario.heldLog != nullptr)
    reader.reset(new testing_support::HeldFile(SystemFile(scenario.heldLog), testing_support::HeldFile::kCrtReader));

  // Undisturbed runs. states[j] is the disk after the first j operations, and
  // afterNext[j] the disk after them and the next call; the count comes from
  // a run of all of them in one process, as the stopped runs are.
  std::vector<Disk> states(count + 1);
  std::vector<Disk> afterNext(count + 1);
  std::vector<int> nextResults(count + 1);
  ChildRun counted;
  for (size_t j = 0; j <= count; ++j) {
    ASSERT_NO_FATAL_FAILURE(Reset());
    if (j > 0) {
      const ChildRun run = RunChild(FirstOperations(j));
      ASSERT_EQ(run.exitCode, 0);
      ASSERT_TRUE(run.finished);
      if (j == count) counted = run;
    }
    states[j] = ReadDisk();
    if (j > 0) {
      ASSERT_NE(states[j].Bytes(scenario.log), states[j - 1].Bytes(scenario.log)) << j;
    }
    const ChildRun next = RunChild({scenario.nextOperation});
    ASSERT_EQ(next.exitCode, 0);
    ASSERT_EQ(next.results.size(), 1u);
    nextResults[j] = next.results[0];
    afterNext[j] = ReadDisk();
  }
  ASSERT_EQ(counted.descriptions.size(), counted.calls);

  // A power loss can also strike once the operations have returned.
  const unsigned last = how != standin::Stop::kKill ? counted.calls + 1 : counted.calls;
  for (unsigned k = 1; k <= last; ++k) {
    const std::string at = k <= counted.calls ? "before " + counted.descriptions[k - 1] : "after the calls returned";
    SCOPED_TRACE("stopped " + at + " (call " + std::to_string(k) + ")");
    ASSERT_NO_FATAL_FAILURE(Reset());
    const ChildRun stopped = RunChild(scenario.operations, k, how);
    ASSERT_EQ(stopped.exitCode, standin::kStoppedExitCode);
    EXPECT_EQ(stopped.finished, k > counted.calls);
    EXPECT_EQ(stopped.results, std::vector<int>(counted.results.begin(),
                                                counted.results.begin() + static_cast<std::ptrdiff_t>(stopped.results.size())));

    // The log is whole: as one of the undisturbed runs left it, holding at
    // least what the operations that returned acknowledged (and at most the
    // one that was under way).
    const Disk stop = ReadDisk();
    const size_t acknowledged = stopped.results.size();
    size_t reached = count + 1;
    for (size_t j = acknowledged; j <= std::min(acknowledged + 1, count) && reached > count; ++j) {
      if (stop.LogAsTaken(scenario.log) == states[j].LogAsTaken(scenario.log)) reached = j;
    }
    ASSERT_LE(reached, count) << scenario.log << " is not as any undisturbed run left it after "
                              << acknowledged << " acknowledged: " << stop.Describe();

    // A source is either whole or gone, and gone only once the log holds it.
    for (const char* source : scenario.sources) {
      if (stop.Has(source)) {
        EXPECT_EQ(stop.Bytes(source), states[0].Bytes(source)) << source;
      } else {
        EXPECT_FALSE(states[reached].Has(source))
            << source << " is gone before the log that holds it: " << stop.Describe();
      }
    }
    if (scenario.legacyKey && stop.legacyKey != states[0].legacyKey) {
      EXPECT_TRUE(states[reached].legacyKey.empty())
          << "the legacy key is deleted before the log that holds it: " << stop.Describe();
    }

    // The next call answers as it would have and finishes or discards what
    // the stop left.
    const ChildRun resumed = RunChild({scenario.nextOperation});
    EXPECT_EQ(resumed.exitCode, 0);
    EXPECT_EQ(resumed.results, std::vector<int>{nextResults[reached]});
    const Disk finished = ReadDisk();
    EXPECT_EQ(finished, afterNext[reached]) << finished.Describe() << " instead of " << afterNext[reached].Describe();
    if (HasFailure()) break;  // one stop's report is enough to read
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashPointTest, testing::ValuesIn(AllCases()), TestName);

// The fault sweeps: a scenario and the error every call in turn fails with.
struct FaultCase {
  const Scenario* scenario;
  DWORD error;
  const char* errorName;
};

std::string FaultName(const testing::TestParamInfo<FaultCase>& info) {
  return std::string(info.param.scenario->name) + info.param.errorName;
}
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.scenario->name << c.errorName; }

std::vector<FaultCase> AllFaultCases() {
  const struct {
    DWORD error;
    const char* name;
  } errors[] = {{ERROR_DISK_FULL, "DiskFull"},
                {ERROR_SHARING_VIOLATION, "SharingViolation"},
                {ERROR_ACCESS_DENIED, "AccessDenied"},
                {ERROR_READ_FAULT, "ReadFault"}};
  std::vector<FaultCase> cases;
  for (const Scenario* scenario : {&kRecordingOne, &kRecordingHeld, &kRecordingInterrupted, &kRecordingInterruptedHeld,
                                   &kQuery, &kQueryHeld, &kQueryInterrupted, &kRemove})
    for (const auto& error : errors) cases.push_back({scenario, error.error, error.name});
  return cases;
}

// The disk as it would be once the next call completed what a stopped write
// left: the log as taken, and no copy or temporary file beside it.
Disk Completed(const Disk& disk, const std::string& log) {
  Disk completed = disk;
  const std::string taken = disk.LogAsTaken(log);
  if (taken != "(none)") completed.files[CStdString(log).Folded()] = taken;
  completed.files.erase(CStdString(log + ".new").Folded());
  completed.files.erase(CStdString(log + ".tmp").Folded());
  return completed;
}

class FaultSweepTest : public testing_support::MachineTest, public testing::WithParamInterface<FaultCase> {
 protected:
  void Reset() {
    ClearDisk(Seed());
    GetParam().scenario->setUp(Seed());
  }
};

TEST_P(FaultSweepTest, EachFailedCallLeavesTheFilesAsTheAnswerSays) {
  const Scenario& scenario = *GetParam().scenario;
  const DWORD error = GetParam().error;
  ASSERT_EQ(scenario.operations.size(), 1u);
  std::unique_ptr<testing_support::HeldFile> reader;
  if (scenario.heldLog != nullptr)
    reader.reset(new testing_support::HeldFile(SystemFile(scenario.heldLog), testing_support::HeldFile::kCrtReader));

  // Undisturbed: states[0] before the operation, states[1] after it, and
  // afterNext[j] once the next call ran on states[j].
  Disk states[2];
  Disk afterNext[2];
  int nextResults[2] = {0, 0};
  ChildRun counted;
  for (int j = 0; j < 2; ++j) {
    ASSERT_NO_FATAL_FAILURE(Reset());
    if (j == 1) {
      counted = RunFailing(scenario.operations, 0, error);
      ASSERT_EQ(counted.exitCode, 0);
      ASSERT_TRUE(counted.finished);
      ASSERT_EQ(counted.results, std::vector<int>{1});
    }
    states[j] = ReadDisk();
    const ChildRun next = RunChild({scenario.nextOperation});
    ASSERT_EQ(next.exitCode, 0);
    ASSERT_EQ(next.results.size(), 1u);
    nextResults[j] = next.results[0];
    afterNext[j] = ReadDisk();
  }
  ASSERT_NE(states[1].LogAsTaken(scenario.log), states[0].LogAsTaken(scenario.log));
  ASSERT_GT(counted.calls, 0u);
  ASSERT_EQ(counted.descriptions.size(), counted.calls);

  for (unsigned k = 1; k <= counted.calls; ++k) {
    SCOPED_TRACE("call " + std::to_string(k) + " failed: " + counted.descriptions[k - 1]);
    ASSERT_NO_FATAL_FAILURE(Reset());
    const ChildRun failed = RunFailing(scenario.operations, k, error);
    ASSERT_EQ(failed.exitCode, 0) << "the process did not go on";
    ASSERT_EQ(failed.results.size(), 1u);
    const bool done = failed.results[0] == 1;
    const Disk disk = ReadDisk();

    // The log is the old one or the new one, never a cut one, and the answer
    // says which. (`remove` consolidates first, as a query does: the log may
    // also be that merge without the removal, which it then did not claim.)
    std::vector<const Disk*> candidates = {&states[0], &states[1]};
    if (scenario.operations[0].compare(0, 7, "remove ") == 0) candidates.push_back(&afterNext[0]);
    size_t reached = candidates.size();
    for (size_t j = 0; j < candidates.size() && reached == candidates.size(); ++j)
      if (disk.LogAsTaken(scenario.log) == candidates[j]->LogAsTaken(scenario.log)) reached = j;
    ASSERT_LT(reached, candidates.size()) << scenario.log << " is neither the old nor the new log: " << disk.Describe();
    if (scenario.sources.empty()) {
      // A recording: 0 leaves every file as it was (a write that a stopped
      // process left may have been completed, or be under way still), 1 has
      // the item.
      EXPECT_EQ(reached, done ? 1u : 0u) << "answered " << failed.results[0] << ": " << disk.Describe();
      if (!done) {
        EXPECT_EQ(Completed(disk, scenario.log), Completed(states[0], scenario.log))
            << disk.Describe() << " instead of " << states[0].Describe();
      }
    } else if (!done) {
      // A query or remove that answered 0 saved and removed nothing it
      // claimed: a query left the log as it was, a remove removed nothing.
      EXPECT_NE(reached, 1u) << disk.Describe();
      if (candidates.size() == 2) {
        EXPECT_EQ(reached, 0u) << disk.Describe();
      }
    }

    // A source is whole or gone (or emptied, where it could not be deleted),
    // and gone only once the log holds it.
    for (const char* source : scenario.sources) {
      if (disk.Has(source) && !disk.Bytes(source).empty()) {
        EXPECT_EQ(disk.Bytes(source), states[0].Bytes(source)) << source;
      } else {
        EXPECT_NE(reached, 0u) << source << " is gone before the log that holds it: " << disk.Describe();
      }
    }
    // (A deletion of the legacy key that failed midway leaves part of it,
    // which the next query merges again to the same result.)
    if (scenario.legacyKey && disk.legacyKey != states[0].legacyKey) {
      EXPECT_NE(reached, 0u) << "the legacy key is deleted before the log that holds it: " << disk.Describe();
    }
    // A write into a held log that fails once is undone (the old content put
    // back, the copy removed) unless the failed call is that removal: no copy
    // is left for the next call to apply.
    const std::string copy = SystemFile(scenario.log) + ".new";
    if (scenario.heldLog != nullptr && std::string(scenario.name).find("Interrupted") == std::string::npos &&
        counted.descriptions[k - 1] != "DeleteFileA " + copy) {
      EXPECT_FALSE(disk.Has(std::string(scenario.log) + ".new")) << "answered " << failed.results[0];
    }
    if (reached == 2) reached = 0;  // the next query makes of it what it makes of the old log

    // No later call yields what was not acknowledged, nor loses what was.
    const ChildRun next = RunChild({scenario.nextOperation});
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_EQ(next.results, std::vector<int>{nextResults[reached]});
    const Disk finished = ReadDisk();
    EXPECT_EQ(finished, afterNext[reached]) << finished.Describe() << " instead of " << afterNext[reached].Describe();
    if (HasFailure()) break;  // one failure's report is enough to read
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultSweepTest, testing::ValuesIn(AllFaultCases()), FaultName);

}  // namespace
