// Crash-point tests: a recording cycle and a query run in a child process
// that the stand-in stops right before its k-th call that changes a file, for
// every k the operation reaches, as a plain kill and as a power loss (name
// changes that nothing forced to the disk undone, and unflushed writes either
// lost or kept). After each stop
// the files must hold the old or the new log exactly, no source may be gone
// before the consolidated log that holds it is in place, and the next call, in
// a fresh process, must answer as without the stop and leave exactly the files
// an undisturbed run leaves.
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CorLog.h"
#include "common/CStdString.h"
#include "support/ChildProcess.h"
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
  if (name == "add-first") return AddFile("Printer", "C:\\Program Files\\Printer\\added.dll");
  if (name == "add-second") return AddFile("Printer", "C:\\Program Files\\Printer\\second.dll");
  if (name == "query") return IsInstalled("Legacy Tool");
  return -1;
}

const char* const kStopNames[] = {"Kill", "PowerLoss", "PowerLossKeepingWrites"};

// args: operation, stop before call k (0: none), how (a kStopNames index).
// Writes the result, the number of calls and their descriptions to the result
// file. With power loss the power also goes right after the call returned, so
// a log that the call acknowledged must survive it.
CORLOG_CHILD_ROLE(CrashOperation) {
  if (args.size() != 3) return 98;
  const standin::Stop how = static_cast<standin::Stop>(std::stoi(args[2]));
  const bool powerLoss = how != standin::Stop::kKill;
  standin::ArmCrashPoints(static_cast<unsigned>(std::stoul(args[1])), how);
  const int result = RunOperation(args[0]);
  {
    std::ofstream out(ResultPath(), std::ios::trunc);
    out << result << "\n" << standin::FileCallCount() << "\n";
    for (const std::string& call : standin::FileCalls()) out << call << "\n";
  }
  if (powerLoss) standin::StopNow();
  return 0;
}

struct ChildRun {
  int exitCode = -1;
  bool answered = false;  // the operation returned and wrote its result
  int result = 0;
  unsigned calls = 0;
  std::vector<std::string> descriptions;
};

ChildRun RunChild(const std::string& operation, unsigned stopAt = 0, standin::Stop how = standin::Stop::kKill) {
  ChildRun run;
  ::unlink(ResultPath().c_str());
  std::unique_ptr<ChildProcess> child =
      ChildProcess::Start("CrashOperation", {operation, std::to_string(stopAt), std::to_string(static_cast<int>(how))});
  if (child == nullptr || !child->Wait(kChildTimeoutMs, &run.exitCode)) return run;
  std::ifstream in(ResultPath());
  std::string line;
  if (in >> run.result >> run.calls) {
    run.answered = true;
    std::getline(in, line);
    while (std::getline(in, line)) run.descriptions.push_back(line);
  }
  return run;
}

// What the operations leave: every file of the system folder whose name starts
// with "corfiles" (the logs and anything beside them), and whether the legacy
// registry key exists.
struct Disk {
  std::map<std::string, std::string> files;  // folded name -> bytes
  bool legacyKey = false;

  bool Has(const std::string& name) const { return files.count(CStdString(name).Folded()) != 0; }
  std::string Bytes(const std::string& name) const {
    auto it = files.find(CStdString(name).Folded());
    return it == files.end() ? std::string() : it->second;
  }
  bool operator==(const Disk& other) const { return files == other.files && legacyKey == other.legacyKey; }

  std::string Describe() const {
    std::ostringstream text;
    for (const auto& file : files) text << file.first << " (" << file.second.size() << " bytes) ";
    text << (legacyKey ? "legacy key" : "no legacy key");
    return text.str();
  }
};

Disk ReadDisk() {
  Disk disk;
  const std::string folder = testing_support::SystemDirectory();
  if (DIR* dir = ::opendir(standin::MapPath(folder).c_str())) {
    while (struct dirent* entry = ::readdir(dir)) {
      std::string folded = CStdString(entry->d_name).Folded();
      if (folded.compare(0, 8, "corfiles") == 0)
        disk.files[folded] = testing_support::ReadBytes(folder + "\\" + entry->d_name);
    }
    ::closedir(dir);
  }
  disk.legacyKey = testing_support::KeyExists(HKEY_LOCAL_MACHINE, kLegacyKey);
  return disk;
}

void ClearDisk() {
  for (const auto& file : ReadDisk().files) {
    std::string path = SystemFile(file.first);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
  }
  testing_support::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLegacyKey);
}

// Files of some hundred items each, so that writing one takes more than one
// 4 KB write and a stop between them leaves a cut file behind.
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

// A recording log that an earlier installer left.
void SetUpRecording() {
  ASSERT_TRUE(testing_support::WriteBytes(
      SystemFile("CorFiles.usr"),
      CrLf(Joined({{"[Install]", "Printer=1", ""}, ItemSection("Printer_Files", "C:\\Program Files\\Printer", 120)}))));
}

// All three sources of a query: the consolidated log, the recording log, and
// the legacy log (registry key and "Corfiles.log").
void SetUpQuery() {
  ASSERT_TRUE(testing_support::WriteBytes(
      SystemFile("CorFiles.ulf"),
      CrLf(Joined({{"[Install]", "Printer=1", ""}, ItemSection("Printer_Files", "C:\\Program Files\\Printer", 120)}))));
  ASSERT_TRUE(testing_support::WriteBytes(
      SystemFile("CorFiles.usr"),
      CrLf(Joined({{"[Install]", "Scanner=1", ""}, ItemSection("Scanner_Files", "C:\\Program Files\\Scanner", 10)}))));
  const std::string key = kLegacyKey;
  ASSERT_TRUE(testing_support::SetMachineText(key + "\\Install", "Legacy Tool", "1"));
  ASSERT_TRUE(testing_support::SetMachineText(key + "\\Legacy Tool_Files", "C:\\Legacy\\tool.exe", "1"));
  ASSERT_TRUE(testing_support::WriteBytes(SystemFile("Corfiles.log"),
                                          CrLf({"[File_Files]", "C:\\Legacy\\file.dll=1", ""})));
}

struct Scenario {
  const char* name;
  std::function<void()> setUp;
  const char* operation;
  const char* nextOperation;
  const char* log;  // the log the operation writes
  std::vector<const char*> sources;  // files it merges and then deletes
  bool legacyKey;  // whether the legacy registry key is a source too
};

const Scenario kRecording = {"Recording", SetUpRecording, "add-first", "add-second", "CorFiles.usr", {}, false};
const Scenario kQuery = {
    "Query", SetUpQuery, "query", "query", "CorFiles.ulf", {"CorFiles.usr", "Corfiles.log"}, true};

struct Case {
  const Scenario* scenario;
  standin::Stop how;
};

std::string CaseName(const Case& c) { return std::string(c.scenario->name) + kStopNames[static_cast<int>(c.how)]; }
void PrintTo(const Case& c, std::ostream* out) { *out << CaseName(c); }
std::string TestName(const testing::TestParamInfo<Case>& info) { return CaseName(info.param); }

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Scenario* scenario : {&kRecording, &kQuery})
    for (standin::Stop how : {standin::Stop::kKill, standin::Stop::kPowerLoss, standin::Stop::kPowerLossKeepingWrites})
      cases.push_back({scenario, how});
  return cases;
}

class CrashPointTest : public testing_support::MachineTest, public testing::WithParamInterface<Case> {
 protected:
  void Reset() {
    ClearDisk();
    GetParam().scenario->setUp();
  }
};

TEST_P(CrashPointTest, EveryStopLeavesTheOldOrTheNewLogAndTheNextCallFinishes) {
  const Scenario& scenario = *GetParam().scenario;
  const standin::Stop how = GetParam().how;

  // Undisturbed runs: the operation alone, the next call after it, and the
  // next call after a stop that left everything as it was.
  ASSERT_NO_FATAL_FAILURE(Reset());
  const Disk before = ReadDisk();
  const ChildRun counted = RunChild(scenario.operation);
  ASSERT_EQ(counted.exitCode, 0);
  ASSERT_TRUE(counted.answered);
  ASSERT_EQ(counted.descriptions.size(), counted.calls);
  const Disk after = ReadDisk();
  ASSERT_NE(after.Bytes(scenario.log), before.Bytes(scenario.log));
  const ChildRun next = RunChild(scenario.nextOperation);
  ASSERT_EQ(next.exitCode, 0);
  const Disk afterNext = ReadDisk();
  ASSERT_NO_FATAL_FAILURE(Reset());
  ASSERT_EQ(RunChild(scenario.nextOperation).result, next.result);
  const Disk afterOnlyNext = ReadDisk();

  // A power loss can also strike once the operation has returned.
  const unsigned last = how != standin::Stop::kKill ? counted.calls + 1 : counted.calls;
  for (unsigned k = 1; k <= last; ++k) {
    const std::string at = k <= counted.calls ? "before " + counted.descriptions[k - 1] : "after the call returned";
    SCOPED_TRACE("stopped " + at + " (call " + std::to_string(k) + ")");
    ASSERT_NO_FATAL_FAILURE(Reset());
    const ChildRun stopped = RunChild(scenario.operation, k, how);
    ASSERT_EQ(stopped.exitCode, standin::kStoppedExitStatus);
    EXPECT_EQ(stopped.answered, k > counted.calls);

    // The log is the old one or the new one, whole; a call that returned
    // keeps what it acknowledged.
    const Disk stop = ReadDisk();
    const bool isNew = stop.Has(scenario.log) && stop.Bytes(scenario.log) == after.Bytes(scenario.log);
    const bool isOld = stop.Has(scenario.log) == before.Has(scenario.log) &&
                       stop.Bytes(scenario.log) == before.Bytes(scenario.log);
    EXPECT_TRUE(isNew || isOld) << stop.Describe();
    if (stopped.answered) {
      EXPECT_TRUE(isNew) << stop.Describe();
    }

    // A source is either whole or gone, and gone only once the log that
    // holds it is in place.
    for (const char* source : scenario.sources) {
      if (stop.Has(source)) {
        EXPECT_EQ(stop.Bytes(source), before.Bytes(source)) << source;
      } else {
        EXPECT_TRUE(isNew) << source << " is gone before the log that holds it: " << stop.Describe();
      }
    }
    if (scenario.legacyKey && !stop.legacyKey) {
      EXPECT_TRUE(isNew) << "the legacy key is gone before the log that holds it: " << stop.Describe();
    }

    // The next call answers as it would have and finishes or discards what
    // the stop left.
    const ChildRun resumed = RunChild(scenario.nextOperation);
    EXPECT_EQ(resumed.exitCode, 0);
    EXPECT_EQ(resumed.result, next.result);
    const Disk finished = ReadDisk();
    const Disk& expected = isNew ? afterNext : afterOnlyNext;
    EXPECT_EQ(finished, expected) << finished.Describe() << " instead of " << expected.Describe();
    if (HasFailure()) break;  // one stop's report is enough to read
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashPointTest,
                         testing::ValuesIn(AllCases()), TestName);

}  // namespace
