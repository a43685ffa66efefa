// The diagnostic stream: lines handed over whole with CR LF, partial lines kept
// back, and messages of concurrent threads never mixed.
#include "diag/DebugLog.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/CStdString.h"
#include "support/TestMachine.h"
#include "diag/DebugBufLog.h"

using testing_support::DiagnosticCapture;
using testing_support::FileExists;
using testing_support::ReadBytes;

namespace {

// Reaches the buffer's protected overflow.
class ProbeBuffer : public DebugBufLog {
 public:
  using DebugBufLog::overflow;
};

class DebugLogTest : public testing_support::MachineTest {};

TEST_F(DebugLogTest, LinesEndInCrLfAndAPartialLineWaitsForItsEnd) {
  const std::string path = Scratch("diag.log");
  DiagnosticCapture capture(path);
  // The last number is above the largest signed 32-bit value, so it comes out right only when it
  // is inserted as unsigned.
  DebugLog::Message() << "first " << 42 << " " << -7 << " " << 4000000000u << std::endl;
  // The line feed inside the text ends a line just as std::endl does, so one insertion yields two
  // lines, each with CR LF.
  DebugLog::Message() << CStdString("two\nlines") << std::endl;
  EXPECT_EQ(ReadBytes(path), "first 42 -7 4000000000\r\ntwo\r\nlines\r\n");

  DebugLog::Message() << "partial";
  EXPECT_EQ(DebugLog::Get().buffer().PendingLine(), "partial");
  EXPECT_EQ(ReadBytes(path), "first 42 -7 4000000000\r\ntwo\r\nlines\r\n");
  DebugLog::Message() << " done" << std::endl;
  EXPECT_EQ(DebugLog::Get().buffer().PendingLine(), "");
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"first 42 -7 4000000000", "two", "lines", "partial done"}));

  // A flush hands the line over without a line end.
  DebugLog::Message() << "flushed" << std::flush;
  EXPECT_EQ(DebugLog::Get().buffer().PendingLine(), "");
  // The tail compared is nine characters: CR, LF and the seven letters of "flushed". It shows that
  // the flush added no line end behind them.
  EXPECT_EQ(ReadBytes(path).substr(ReadBytes(path).size() - 9), "\r\nflushed");
}

TEST_F(DebugLogTest, WithoutAFileLinesAreDropped) {
  DebugLog::SetFileName(nullptr);
  EXPECT_EQ(DebugLog::FileName(), "");
  DebugLog::Message() << "nobody reads this" << std::endl;
  // The line counts as handed over even though no file takes it, so it does not pile up in the
  // buffer until a file is set.
  EXPECT_EQ(DebugLog::Get().buffer().PendingLine(), "");
  DebugLog::SetFileName("");
  EXPECT_EQ(DebugLog::FileName(), "");
}

TEST_F(DebugLogTest, EndOfFileToOverflowChangesNothing) {
  const std::string path = Scratch("probe.log");
  ProbeBuffer buffer;
  buffer.SetFileName(path.c_str());
  const auto eof = ProbeBuffer::traits_type::eof();
  EXPECT_EQ(buffer.overflow(eof), eof);
  EXPECT_EQ(buffer.PendingLine(), "");
  // Handing over end of file must not even create the log, so the file's absence is checked before
  // the first real character arrives.
  EXPECT_FALSE(FileExists(path));

  EXPECT_EQ(buffer.overflow('x'), 'x');
  EXPECT_EQ(buffer.overflow(eof), eof);
  EXPECT_EQ(buffer.PendingLine(), "x");
  EXPECT_EQ(buffer.overflow('\n'), '\n');
  EXPECT_EQ(ReadBytes(path), "x\r\n");
}

TEST_F(DebugLogTest, DestroyingTheStreamHandsOverItsLastLine) {
  const std::string path = Scratch("own.log");
  {
    // The stream is a separate object with its own buffer and file name. The block ends its life
    // before the last check, which is when "tail" reaches the file.
    DebugLog log;
    log.buffer().SetFileName(path.c_str());
    log << "line" << std::endl << "tail";
    EXPECT_EQ(ReadBytes(path), "line\r\n");
  }
  EXPECT_EQ(ReadBytes(path), "line\r\ntail");
}

TEST_F(DebugLogTest, ConcurrentMessagesNeverMix) {
  const std::string path = Scratch("threads.log");
  DiagnosticCapture capture(path);
  const int kMessages = 300;
  // kMessages needs no capture, being a constant whose value is known at compile time.
  auto writer = [](int thread) {
    for (int i = 0; i < kMessages; ++i) {
      // Several insertions per message, so that an unlocked stream would mix them.
      DebugLog::Message() << "DebugLogTest: thread " << thread << " message " << i << " "
                          << std::string(40, static_cast<char>('a' + thread)) << std::endl;
    }
  };
  std::thread first(writer, 0);
  std::thread second(writer, 1);
  first.join();
  second.join();

  // Read only after both joins, when no writer can still add a line.
  std::vector<std::string> lines = capture.Lines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(2 * kMessages));
  int next[2] = {0, 0};
  for (const std::string& line : lines) {
    // "DebugLogTest: thread " is 21 characters long, so the thread's digit stands at index 21. A
    // shorter line gives -1 and fails the check below before it can be used as an index.
    int thread = line.size() > 21 ? line[21] - '0' : -1;
    ASSERT_TRUE(thread == 0 || thread == 1) << line;
    // Each thread's messages must come in its own order, while the two threads may alternate in
    // any way. The expected number is therefore counted per thread.
    EXPECT_EQ(line, "DebugLogTest: thread " + std::to_string(thread) + " message " + std::to_string(next[thread]) +
                        " " + std::string(40, static_cast<char>('a' + thread)));
    ++next[thread];
  }
  EXPECT_EQ(next[0], kMessages);
  EXPECT_EQ(next[1], kMessages);
  // Every line feed in the file ends a line, as CR LF.
  std::string bytes = ReadBytes(path);
  size_t feeds = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    ++feeds;
    EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r');
  }
  EXPECT_EQ(feeds, lines.size());
}

}  // namespace
