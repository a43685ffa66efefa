// A fresh machine for each test. On the stand-in every test gets a new
// simulated machine root; on Windows (under Wine: a throwaway prefix per test
// program) the real machine is used and the test gets a fresh scratch folder.
// All paths here are Windows paths. What a test seeds through Seed() is
// put back in TearDown, before the machine goes.
#ifndef CORLOG_TESTS_SUPPORT_TESTMACHINE_H
#define CORLOG_TESTS_SUPPORT_TESTMACHINE_H

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/RegistrySeed.h"

namespace testing_support {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A path in this test's scratch folder (which exists and starts empty).
  std::string Scratch(const std::string& name) const { return scratch_ + "\\" + name; }
  const std::string& ScratchDir() const { return scratch_; }
  // The keys and values this test sets up.
  RegistrySeed& Seed() { return seed_; }

 private:
  RegistrySeed seed_;
  std::string scratch_;
  std::string hostRoot_;  // stand-in only
};

// Whole files, byte for byte, through the platform layer.
bool ReadBytes(const std::string& path, std::string* bytes);
std::string ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::string& bytes);
// The bytes of the complete copy that a write into the held log at path
// leaves beside it ("<path>.new") while it replaces base with content.
std::string OwnCopy(const std::string& path, const std::string& content,
                    const std::string& base = "the log before");
bool FileExists(const std::string& path);
bool DeleteTree(const std::string& path);

// The copies "<path>.unreadable-*" that the library keeps of a file it could
// not parse, as full paths in name order.
std::vector<std::string> UnreadableCopies(const std::string& path);
// True when the copy's name is the file's name, ".unreadable-" and a stamp
// YYYYMMDD-HHMMSS.
bool IsUnreadableCopyName(const std::string& path, const std::string& copy);

std::string SystemDirectory();
std::string WindowsDirectory();
std::string TempDirectory();  // without a trailing backslash

// A name for a kernel object that no other test uses: the prefix, the tag,
// this process's id and a count.
std::string UniqueObjectName(const std::string& prefix, const std::string& tag);
// Milliseconds from the start until now.
long long MillisecondsSince(std::chrono::steady_clock::time_point start);

// Joins lines with CR LF after each, the way the library writes text files.
std::string CrLf(const std::vector<std::string>& lines);

// Captures the library's diagnostic lines for the lifetime of the object.
class DiagnosticCapture {
 public:
  explicit DiagnosticCapture(const std::string& path);
  ~DiagnosticCapture();
  // The lines written so far, without their CR LF.
  std::vector<std::string> Lines() const;
  // True when some line equals the text.
  bool Has(const std::string& line) const;
  void Clear();

 private:
  std::string path_;
};

}  // namespace testing_support

#endif  // CORLOG_TESTS_SUPPORT_TESTMACHINE_H
