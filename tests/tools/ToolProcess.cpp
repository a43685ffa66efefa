/*
 * Launches a child process with its standard streams bound to files, then waits for it within a
 * time limit and collects its exit code and output. Two platform branches define the same members,
 * each with its own Impl, which carries the process identity and the two output paths from Start
 * to Wait. Wait reads those files only after the process has ended. Destroying the object kills a
 * child that is still running, so the object must outlive the run.
 */
#include "ToolProcess.h"

#include <chrono>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TestMachine.h"
#include "winapi/WinApi.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "winapi/StandIn.h"
extern char** environ;
#endif

namespace tool_testing {
namespace {

#ifdef _WIN32
// Drops a CR only when an LF follows directly: "a\r\n" becomes "a\n", while a lone CR, even as the
// last character, stays.
std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call only measures. With an explicit length no terminating null is counted, so the
  // string gets exactly the converted characters.
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(size > 0 ? size : 0, L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

#endif

}  // namespace

#ifdef _WIN32

struct ToolProcess::Impl {
  // Zeroed, so a null hProcess tells the destructor that no process was created.
  PROCESS_INFORMATION info{};
  std::string outPath, errPath;
};

std::string ToolProcess::ToolPath() {
  char self[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof(self));
  std::string path(self, n);
  // Keeps the folder with its backslash: "C:\t\a.exe" gives "C:\t\corlog.exe".
  return path.substr(0, path.find_last_of('\\') + 1) + "corlog.exe";
}

std::unique_ptr<ToolProcess> ToolProcess::Start(const std::vector<std::string>& args,
                                                const std::string& outputPrefix,
                                                const std::vector<std::string>&, const std::string& input) {
  const std::string tool = ToolPath();
  std::string command = testing_support::QuoteArgument(tool);
  for (const std::string& arg : args) command += " " + testing_support::QuoteArgument(arg);
  auto impl = std::make_unique<Impl>();
  impl->outPath = outputPrefix + ".out";
  impl->errPath = outputPrefix + ".err";
  for (int attempt = 0; attempt < 5; ++attempt) {
    // TRUE makes the handles inheritable; the child receives them only because CreateProcessW is
    // also told to inherit.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileA(impl->outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileA(impl->errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // Null means no input was asked for, which the check below tells apart from
    // INVALID_HANDLE_VALUE, a failed open.
    HANDLE in = nullptr;
    if (!input.empty())
      in = CreateFileA(input.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) return nullptr;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    // The wide command line, as a Windows shell passes it: any character.
    std::wstring line = WideFromUtf8(command);
    const std::wstring application = WideFromUtf8(tool);
    // CreateProcessW may modify the command line, so it gets a writable buffer, rebuilt for each
    // attempt.
    BOOL started = CreateProcessW(application.c_str(), &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &impl->info);
    // The child has its own inherited copies. Closing ours also lets the next attempt open the
    // output files again, since they do not share writing.
    CloseHandle(out);
    CloseHandle(err);
    if (in != nullptr) CloseHandle(in);
    if (started) return std::unique_ptr<ToolProcess>(new ToolProcess(impl.release()));
    Sleep(200);  // Wine now and then refuses a creation (error 1359)
  }
  return nullptr;
}

ToolProcess::~ToolProcess() {
  if (impl_->info.hProcess == nullptr) return;
  if (WaitForSingleObject(impl_->info.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(impl_->info.hProcess, 137);
    // TerminateProcess returns before the process is gone, so this gives it up to five seconds to
    // end.
    WaitForSingleObject(impl_->info.hProcess, 5000);
  }
  CloseHandle(impl_->info.hProcess);
  CloseHandle(impl_->info.hThread);
}

ToolResult ToolProcess::Wait(unsigned timeoutMs) {
  ToolResult result;
  // On a timeout the process keeps running and the result keeps its defaults, ended false and
  // exitCode -1.
  if (WaitForSingleObject(impl_->info.hProcess, timeoutMs) != WAIT_OBJECT_0) return result;
  DWORD code = 0;
  GetExitCodeProcess(impl_->info.hProcess, &code);
  result.ended = true;
  result.exitCode = static_cast<int>(code);
  result.out = WithoutCarriageReturns(testing_support::ReadBytes(impl_->outPath));
  result.err = WithoutCarriageReturns(testing_support::ReadBytes(impl_->errPath));
  return result;
}

#else

struct ToolProcess::Impl {
  pid_t pid = -1;
  // Once waited for, the pid may be reused by the system, so the destructor must not signal it.
  bool reaped = false;
  std::string outPath, errPath;
};

std::string ToolProcess::ToolPath() { return CORLOG_TOOL_PATH; }

std::unique_ptr<ToolProcess> ToolProcess::Start(const std::vector<std::string>& args,
                                                const std::string& outputPrefix,
                                                const std::vector<std::string>& environment,
                                                const std::string& input) {
  auto impl = std::make_unique<Impl>();
  impl->outPath = outputPrefix + ".out";
  impl->errPath = outputPrefix + ".err";
  const std::string tool = ToolPath();

  std::vector<std::string> all = {tool};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `all`, which must stay unchanged until the spawn.
  for (std::string& arg : all) argv.push_back(&arg[0]);
  argv.push_back(nullptr);

  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  for (const std::string& change : environment) {
    // The name keeps its '=', so "LC_ALL=" cannot match a longer name. "LC_ALL=C.UTF-8" removes
    // the old entry and is appended; a bare "LC_ALL=" only removes. Changes apply in order, so a
    // later entry for the same name wins.
    const std::string name = change.substr(0, change.find('=') + 1);
    for (auto it = env.begin(); it != env.end();)
      it = it->compare(0, name.size(), name) == 0 ? env.erase(it) : it + 1;
    if (change.size() > name.size()) env.push_back(change);
  }
  // Built only once env is final, because growing the vector could move the strings.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  // The child's streams are opened by host path, while Impl keeps the Windows paths that Wait
  // passes to ReadBytes.
  const std::string outHost = standin::MapPath(impl->outPath);
  const std::string errHost = standin::MapPath(impl->errPath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string inHost = input.empty() ? std::string("/dev/null") : standin::MapPath(input);
  posix_spawn_file_actions_addopen(&actions, 0, inHost.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outHost.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errHost.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int failed = ::posix_spawn(&impl->pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error code directly. No ToolProcess exists yet, so no destructor
  // signals the unset pid.
  if (failed != 0) return nullptr;
  return std::unique_ptr<ToolProcess>(new ToolProcess(impl.release()));
}

ToolProcess::~ToolProcess() {
  if (impl_->reaped) return;
  ::kill(impl_->pid, SIGKILL);
  // SIGKILL cannot be caught, so this blocking wait ends soon and leaves no zombie.
  int status = 0;
  ::waitpid(impl_->pid, &status, 0);
}

ToolResult ToolProcess::Wait(unsigned timeoutMs) {
  ToolResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  while (!impl_->reaped) {
    // WNOHANG polls without blocking. Polling before the deadline check means that even a zero
    // timeout notices a child that has already ended.
    pid_t done = ::waitpid(impl_->pid, &status, WNOHANG);
    if (done == impl_->pid) {
      impl_->reaped = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.ended = true;
  // An exit with 3 gives 3; death by signal 9 gives 128 + 9 = 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = testing_support::ReadBytes(impl_->outPath);
  result.err = testing_support::ReadBytes(impl_->errPath);
  return result;
}

#endif

// Takes ownership of impl. It is defined here, where Impl is complete, as unique_ptr needs the
// full type to delete it.
ToolProcess::ToolProcess(Impl* impl) : impl_(impl) {}

}  // namespace tool_testing
