#include "support/FlappingHolder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "support/ChildProcess.h"
#include "support/TestMachine.h"
#include "winapi/WinApi.h"
#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

namespace testing_support {
namespace {

const unsigned kReadyTimeoutMs = 30000;
const unsigned kStopTimeoutMs = 30000;

// The signals between the test and its holder are files that plain C++
// streams make and look for: on the stand-in host files beside the machine's
// state, so that they are no calls of the simulated machine, which a test
// may be counting or failing meanwhile.
std::string SignalBase() {
  static std::atomic<unsigned> counter{0};
  const std::string name = "flapping-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
#ifdef _WIN32
  return TempDirectory() + "\\" + name;
#else
  return standin::MachineRoot() + "/state/" + name;
#endif
}

bool SignalExists(const std::string& path) { return std::ifstream(path).good(); }
void Signal(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }
void RemoveSignal(const std::string& path) { std::remove(path.c_str()); }

// Waits the moment out; short moments by watching the clock, since a sleep
// lasts at least a scheduler tick.
void Pause(unsigned micros) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
  if (micros >= 2000) {
    std::this_thread::sleep_until(until);
    return;
  }
  while (std::chrono::steady_clock::now() < until) {
  }
}

// One hold of the file: taken, kept for the moment, let go. False when it
// could not be taken (it is missing, or another program holds it).
bool HoldOnce(const std::string& path, unsigned heldMicros) {
#ifdef _WIN32
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  Pause(heldMicros);
  CloseHandle(handle);
#else
  standin::SetInUse(path, true);
  Pause(heldMicros);
  standin::SetInUse(path, false);
#endif
  return true;
}

}  // namespace

// args: the file, the moments held and free in microseconds, the signal to
// give after the first hold, the signal that ends it, the file for the count.
CORLOG_CHILD_ROLE(FlapFile) {
  if (args.size() != 6) return 90;
  const unsigned held = static_cast<unsigned>(std::stoul(args[1]));
  const unsigned freeMicros = static_cast<unsigned>(std::stoul(args[2]));
  unsigned cycles = 0;
  while (!SignalExists(args[4])) {
    if (HoldOnce(args[0], held) && ++cycles == 1) Signal(args[3], "ready");
    Pause(freeMicros);
  }
  Signal(args[5], std::to_string(cycles));
  return 0;
}

FlappingHolder::FlappingHolder(const std::string& windowsPath, unsigned heldMicros, unsigned freeMicros)
    : path_(windowsPath) {
  const std::string base = SignalBase();
  const std::string ready = base + "-ready";
  stop_ = base + "-stop";
  cyclesFile_ = base + "-cycles";
  holder_ = ChildProcess::Start("FlapFile", {windowsPath, std::to_string(heldMicros), std::to_string(freeMicros),
                                             ready, stop_, cyclesFile_});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
  while (holder_ != nullptr && !SignalExists(ready)) {
    int code = 0;
    if (std::chrono::steady_clock::now() >= deadline || holder_->Wait(0, &code)) {
      Stop();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  RemoveSignal(ready);
}

FlappingHolder::~FlappingHolder() { Stop(); }

bool FlappingHolder::Running() const { return holder_ != nullptr; }

unsigned FlappingHolder::Stop() {
  if (holder_ == nullptr) return cycles_;
  Signal(stop_, "stop");
  int code = -1;
  if (!holder_->Wait(kStopTimeoutMs, &code)) holder_->Kill();
  holder_.reset();
#ifndef _WIN32
  standin::SetInUse(path_, false);  // a holder killed amid a hold leaves the mark
#endif
  std::ifstream in(cyclesFile_);
  if (!(in >> cycles_)) cycles_ = 0;
  in.close();
  RemoveSignal(stop_);
  RemoveSignal(cyclesFile_);
  return cycles_;
}

}  // namespace testing_support
