/*
 * Runs a role by starting the current executable again: Start finds the program's own path and
 * passes the role as the first argument, and in the new process RunChildRole looks it up and calls
 * its function. The role table is filled by static registrar objects, so the child, being the same
 * binary, knows the same roles. In both platform branches Wait can be repeated after a time-out,
 * and the destructor kills a process that has not ended yet.
 */
#include "support/ChildProcess.h"

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "winapi/WinApi.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace testing_support {
namespace {

// A function-local static exists from its first use, so registrars in other source files can run
// in whatever order static initialization takes.
std::map<std::string, ChildRoleFunction>& Roles() {
  static std::map<std::string, ChildRoleFunction> roles;
  return roles;
}

const char kRolePrefix[] = "--child-role=";


}  // namespace

std::string QuoteArgument(const std::string& arg) {
  // Backslashes are literal unless they come before a double quote (or the
  // closing quote), where each one must be doubled.
  std::string quoted = "\"";
  // Length of the backslash run just before the current character. The input a\"b becomes a\\\"b:
  // one backslash is already copied, and the quote adds two more.
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else if (c == '"') {
      quoted.append(backslashes + 1, '\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    quoted += c;
  }
  // A trailing run is doubled, or its last backslash would escape the closing quote.
  quoted.append(backslashes, '\\');
  return quoted + "\"";
}

ChildRoleRegistrar::ChildRoleRegistrar(const char* name, ChildRoleFunction function) {
  Roles()[name] = function;
}

bool RunChildRole(int argc, char** argv, int* exitCode) {
  // False leaves *exitCode untouched, which tells main that this is not a child run.
  if (argc < 2 || std::strncmp(argv[1], kRolePrefix, sizeof(kRolePrefix) - 1) != 0) return false;
  std::string name = argv[1] + sizeof(kRolePrefix) - 1;
  std::vector<std::string> args(argv + 2, argv + argc);
  // An unknown role still counts as handled, with exit code 99, so a child never goes on as an
  // ordinary run.
  auto it = Roles().find(name);
  *exitCode = it == Roles().end() ? 99 : it->second(args);
  return true;
}

#ifdef _WIN32

struct ChildProcess::Impl {
  PROCESS_INFORMATION info{};
};

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& role,
                                                  const std::vector<std::string>& args) {
  char self[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof(self));
  // A result equal to the buffer size means that the path was truncated.
  if (n == 0 || n >= sizeof(self)) return nullptr;
  std::string command = QuoteArgument(self) + " " + QuoteArgument(kRolePrefix + role);
  for (const std::string& arg : args) command += " " + QuoteArgument(arg);
  for (int attempt = 0; attempt < 5; ++attempt) {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    Impl* impl = new Impl;
    // CreateProcessA takes a non-const command line, so each attempt gets its own writable,
    // terminated copy.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (CreateProcessA(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &impl->info)) {
      return std::unique_ptr<ChildProcess>(new ChildProcess(impl));
    }
    delete impl;
    Sleep(200);  // Wine now and then refuses a creation (error 1359)
  }
  return nullptr;
}

ChildProcess::~ChildProcess() {
  if (impl_->info.hProcess != nullptr) {
    // A zero time-out only asks whether the process still runs. Kill needs the handle, so closing
    // comes afterwards.
    if (WaitForSingleObject(impl_->info.hProcess, 0) == WAIT_TIMEOUT) Kill();
    CloseHandle(impl_->info.hProcess);
    CloseHandle(impl_->info.hThread);
  }
}

bool ChildProcess::Wait(unsigned timeoutMs, int* exitCode) {
  if (WaitForSingleObject(impl_->info.hProcess, timeoutMs) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(impl_->info.hProcess, &code);
  if (exitCode != nullptr) *exitCode = static_cast<int>(code);
  return true;
}

void ChildProcess::Kill() {
  // 137 is 128 + 9, the code that Wait in the other branch reports for SIGKILL. Termination is
  // asynchronous, hence the bounded wait after it.
  TerminateProcess(impl_->info.hProcess, 137);
  WaitForSingleObject(impl_->info.hProcess, 5000);
}

#else

struct ChildProcess::Impl {
  pid_t pid = -1;
  // Once this is true the pid may belong to another process, so it must be neither signalled nor
  // waited for again.
  bool reaped = false;
  int status = 0;
};

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& role,
                                                  const std::vector<std::string>& args) {
  char self[4096];
  // readlink writes no terminator; one byte is kept free for it.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return nullptr;
  self[n] = '\0';
  std::vector<std::string> all = {self, kRolePrefix + role};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers refer into the strings of `all`, which must stay unchanged until the spawn
  // returns.
  for (std::string& arg : all) argv.push_back(&arg[0]);
  argv.push_back(nullptr);
  Impl* impl = new Impl;
  if (::posix_spawn(&impl->pid, self, nullptr, nullptr, argv.data(), environ) != 0) {
    delete impl;
    return nullptr;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(impl));
}

ChildProcess::~ChildProcess() {
  if (!impl_->reaped) Kill();
}

bool ChildProcess::Wait(unsigned timeoutMs, int* exitCode) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!impl_->reaped) {
    // WNOHANG gives 0 while the child runs. The check precedes the deadline test, so a zero
    // time-out still notices an ended child.
    pid_t done = ::waitpid(impl_->pid, &impl_->status, WNOHANG);
    if (done == impl_->pid) {
      impl_->reaped = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The status is kept, so later calls give the same code; death by signal 9 reads as 137.
  if (exitCode != nullptr) {
    *exitCode = WIFEXITED(impl_->status) ? WEXITSTATUS(impl_->status) : 128 + WTERMSIG(impl_->status);
  }
  return true;
}

void ChildProcess::Kill() {
  if (impl_->reaped) return;
  ::kill(impl_->pid, SIGKILL);
  ::waitpid(impl_->pid, &impl_->status, 0);
  impl_->reaped = true;
}

#endif

ChildProcess::ChildProcess(Impl* impl) : impl_(impl) {}

// Only existence is checked, so the file may still be empty when this returns true.
bool WaitForFile(const std::string& windowsPath, unsigned timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (GetFileAttributesA(windowsPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace testing_support
