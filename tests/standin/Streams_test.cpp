// The stand-in's C run-time streams: a text written through a stream of
// winapi::OpenFile reaches the file in the calls the Windows C run-time makes,
// a 4 KB buffer for short writes and one call for the whole buffers of a long
// one, so that the crash points and the fault injection count as many writes
// as Windows makes and a benchmark measures the library, not the stand-in.
// Only the stand-in counts its calls.
#ifndef _WIN32

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/TestMachine.h"
#include "winapi/StandIn.h"
#include "winapi/WinApi.h"

using testing_support::ChildProcess;

namespace {

const size_t kMegabyte = 1024 * 1024;

// Bytes that differ from their neighbours, so that a cut or a mix shows.
std::string Text(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

// Writes the text in fwrite calls of these sizes through a stream of
// winapi::OpenFile and closes it.
bool WriteInParts(const std::string& path, const std::vector<size_t>& parts) {
  FILE* stream = winapi::OpenFile(path.c_str(), "wb");
  if (stream == nullptr) return false;
  size_t total = 0;
  for (size_t part : parts) total += part;
  const std::string text = Text(total);
  bool ok = true;
  size_t at = 0;
  for (size_t part : parts) {
    ok = std::fwrite(text.data() + at, 1, part, stream) == part && ok;
    at += part;
  }
  return std::fclose(stream) == 0 && ok;
}

class StreamsTest : public testing_support::MachineTest {
 protected:
  void TearDown() override {
    standin::DisarmFaults();
    standin::DisarmCrashPoints();
    MachineTest::TearDown();
  }
};

TEST_F(StreamsTest, ATextReachesTheFileInTheWritesOfTheWindowsRunTime) {
  struct Case {
    const char* what;
    std::vector<size_t> parts;  // the fwrite calls
    std::vector<size_t> writes;  // the writes that reach the file
  };
  const Case cases[] = {
      {"short texts fill the buffer", {1000, 1000, 3000}, {4096, 904}},
      {"one buffer", {4096}, {4096}},
      {"a text longer than the buffer: its whole buffers at once, the rest at the close", {10000}, {8192, 1808}},
      {"a long text", {kMegabyte}, {kMegabyte}},
      {"a long text after a short one: the buffer filled first", {100, kMegabyte}, {4096, kMegabyte - 4096, 100}},
  };
  const std::string path = Scratch("CorFiles.usr");
  const std::string host = standin::MapPath(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    standin::FailFileCall(0, 0);  // counting only
    standin::ArmCrashPoints(0, standin::Stop::kKill);
    ASSERT_TRUE(WriteInParts(path, c.parts));
    std::vector<std::string> faultCalls = {"OpenFile " + path + " (wb)"};
    std::vector<std::string> crashCalls = {"open for writing (wb) " + host};
    size_t total = 0;
    for (size_t size : c.writes) {
      faultCalls.push_back("WriteFile " + path + " " + std::to_string(size) + " bytes");
      crashCalls.push_back("WriteFile " + host + " " + std::to_string(size) + " bytes");
      total += size;
    }
    EXPECT_EQ(standin::FaultCalls(), faultCalls);
    EXPECT_EQ(standin::CountedCalls(), crashCalls);
    EXPECT_TRUE(testing_support::ReadBytes(path) == Text(total)) << "the file differs from what was written";
    standin::DisarmFaults();
    standin::DisarmCrashPoints();
  }
}

// args: the file, the call to stop before, then the sizes of the fwrite calls.
CORLOG_CHILD_ROLE(StreamWriteStopped) {
  if (args.size() < 3) return 98;
  standin::ArmCrashPoints(static_cast<unsigned>(std::stoul(args[1])), standin::Stop::kKill);
  std::vector<size_t> parts;
  for (size_t i = 2; i < args.size(); ++i) parts.push_back(std::stoul(args[i]));
  return WriteInParts(args[0], parts) ? 0 : 97;
}

// A process killed in the middle of a long write leaves the file cut, with
// half of that write in it.
TEST_F(StreamsTest, AStopAtAWriteLeavesHalfOfIt) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // the call to stop before, the parts
    std::string left;  // the file after the stop
  };
  const Case cases[] = {
      {"a long text, at its one write", {"2", std::to_string(kMegabyte)}, Text(kMegabyte / 2)},
      {"at the write of the rest", {"3", "10000"}, Text(8192 + 1808 / 2)},
      {"at the open", {"1", "10000"}, "old"},
  };
  const std::string path = Scratch("CorFiles.usr");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(testing_support::WriteBytes(path, "old"));
    std::vector<std::string> args = {path};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::unique_ptr<ChildProcess> child = ChildProcess::Start("StreamWriteStopped", args);
    ASSERT_NE(child, nullptr);
    int exitCode = -1;
    ASSERT_TRUE(child->Wait(60000, &exitCode));
    EXPECT_EQ(exitCode, standin::kStoppedExitCode);
    const std::string left = testing_support::ReadBytes(path);
    EXPECT_EQ(left.size(), c.left.size());
    EXPECT_TRUE(left == c.left) << "the file holds other bytes than those written first";
  }
}

}  // namespace

#endif  // _WIN32
