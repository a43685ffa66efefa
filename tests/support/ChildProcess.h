// Real child processes for tests that need several processes: the test
// program starts itself again in a named role (registered with
// CORLOG_CHILD_ROLE), on Windows with CreateProcessA and elsewhere with
// posix_spawn.
#ifndef CORLOG_TESTS_SUPPORT_CHILDPROCESS_H
#define CORLOG_TESTS_SUPPORT_CHILDPROCESS_H

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

using ChildRoleFunction = int (*)(const std::vector<std::string>& args);

struct ChildRoleRegistrar {
  ChildRoleRegistrar(const char* name, ChildRoleFunction function);
};

// Defines a role: CORLOG_CHILD_ROLE(HoldMutex) { ... return 0; } with the
// role's arguments in `args`.
#define CORLOG_CHILD_ROLE(name)                                                              \
  static int ChildRole_##name(const std::vector<std::string>& args);                       \
  static ::testing_support::ChildRoleRegistrar childRoleRegistrar_##name(#name, ChildRole_##name); \
  static int ChildRole_##name(const std::vector<std::string>& args)

// One argument of a Windows command line, quoted so that the C run-time's
// parser gives it back unchanged.
std::string QuoteArgument(const std::string& arg);

// Called by main: runs the role named by "--child-role=NAME" and gives true.
bool RunChildRole(int argc, char** argv, int* exitCode);

class ChildProcess {
 public:
  // Starts this test program in the role with the arguments; null on failure
  // (process creation is retried a few times, as Wine now and then refuses it).
  static std::unique_ptr<ChildProcess> Start(const std::string& role,
                                             const std::vector<std::string>& args = {});
  ~ChildProcess();

  // Waits up to the time-out; true with the exit code when the process ended.
  bool Wait(unsigned timeoutMs, int* exitCode);
  void Kill();

  struct Impl;

 private:
  explicit ChildProcess(Impl* impl);
  std::unique_ptr<Impl> impl_;
};

// A file-based signal between processes: the child creates it, the parent waits.
bool WaitForFile(const std::string& windowsPath, unsigned timeoutMs);

}  // namespace testing_support

#endif  // CORLOG_TESTS_SUPPORT_CHILDPROCESS_H
