/*
 * Works out the Windows release from version texts in the registry, trying the 9x value first and
 * the NT value when that one is absent. initialize() splits the text into major and minor numbers,
 * hands them to detect9x or detectNT, and reads the service pack once detectNT has accepted them.
 * The family tests such as is2KOrLater() look at the resulting osType_ alone. Detected() shares
 * one result across the process and returns copies of it.
 */
#include "system/OSInfo.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "common/CStdString.h"
#include "common/Tokenizer.h"
#include "diag/DebugLog.h"
#include "system/Registry.h"

namespace {

const char kWindowsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
const char kNtKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion";
const char kWow64Key[] = "Software\\Wow6432Node";

// The first two dot-separated numbers of a version text; 0 for a missing one.
void SplitVersion(const CStdString& text, int32_t* major, int32_t* minor) {
  // "4.10.1998" gives 4 and 10. A missing piece leaves the caller's number alone, so the zeros
  // come from initialize().
  Tokenizer tokens(text, '.');
  CStdString piece;
  if (tokens.next(piece)) *major = std::atoi(piece.c_str());
  if (tokens.next(piece)) *minor = std::atoi(piece.c_str());
}

// The detection Detected() keeps, behind a lock of its own.
struct DetectedSystem {
  std::mutex lock;
  std::unique_ptr<OSInfo> info;
};

DetectedSystem& Kept() {
  // Built at the first call, so it is ready even for a caller that runs during static
  // initialization.
  static DetectedSystem kept;
  return kept;
}

}  // namespace

OSInfo OSInfo::Detected() {
  DetectedSystem& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.lock);
  // Detection runs with the lock held, so nothing the constructor reaches may call Detected().
  if (kept.info == nullptr) kept.info.reset(new OSInfo());
  // The copy is made before the guard lets go, so ForgetDetected() cannot destroy the source under
  // it.
  return *kept.info;
}

void OSInfo::ForgetDetected() {
  DetectedSystem& kept = Kept();
  std::lock_guard<std::mutex> guard(kept.lock);
  kept.info.reset();
}

OSInfo::OSInfo() : osType_(OS_UNKNOWN), servicePack_(0), major_(0), minor_(0), is64Bit_(false) {
  initialize();
}

void OSInfo::initialize() {
  // Every detection starts afresh, so a second run answers what the registry says now.
  osType_ = OS_UNKNOWN;
  servicePack_ = 0;
  is64Bit_ = false;
  Registry registry;
  int32_t major = 0;
  int32_t minor = 0;

  CStdString version = registry.ReadValueString("HKLM", kWindowsKey, "VersionNumber");
  if (!version.empty()) {
    SplitVersion(version, &major, &minor);
    detect9x(registry, major, minor);
  } else {
    version = registry.ReadValueString("HKLM", kNtKey, "CurrentVersion");
    if (version.empty()) {
      DebugLog::Message() << "OSInfo::initialize: could not locate version info in the registry!"
                          << std::endl;
    } else {
      SplitVersion(version, &major, &minor);
      if (detectNT(registry, major, minor)) readServicePack(registry);
    }
  }
  major_ = major;
  minor_ = minor;
}

void OSInfo::detect9x(Registry& registry, int32_t major, int32_t minor) {
  if (major != 4) {
    DebugLog::Message() << "OSInfo::initialize: invalid 9X version (major: " << major
                        << ", minor: " << minor << ")" << std::endl;
  } else if (minor >= 90) {
    // The highest minor is tested first, because 90 would also pass the test for 10.
    osType_ = OS_ME;
  } else if (minor >= 10) {
    osType_ = OS_98;
    CStdString sub = registry.ReadValueString("HKLM", kWindowsKey, "SubVersionNumber");
    sub.Trim();
    if (!sub.empty() && sub.EqualsNoCase("A")) osType_ = OS_98SE;
  } else {
    osType_ = OS_95;
  }
}

bool OSInfo::detectNT(Registry& registry, int32_t major, int32_t minor) {
  // Returns ahead of the 64-bit test below, so NT 4 is reported as 32-bit.
  if (major == 4) {
    osType_ = OS_NT4;
    return true;
  }
  if (major == 5) {
    if (minor == 0) osType_ = OS_2K;
    else if (minor == 1) osType_ = OS_XP;
    else if (minor == 2) osType_ = OS_2K3;
  } else if (major == 6) {
    osType_ = OS_VISTA;
  } else {
    DebugLog::Message() << "OSInfo::initialize: invalid NT version (major: " << major
                        << ", minor " << minor << ")" << std::endl;
    return false;
  }
  if (registry.KeyExists("HKLM", kWow64Key)) is64Bit_ = true;
  return true;
}

void OSInfo::readServicePack(Registry& registry) {
  // "Service Pack 2" gives 2; "Service Pack 1, v.1011" gives 1.
  CStdString csd = registry.ReadValueString("HKLM", kNtKey, "CSDVersion");
  if (csd.empty()) return;
  size_t comma = csd.find(',');
  // Cut before the last space is sought; otherwise "Service Pack 1, v.1011" would yield "v.1011",
  // which atoi turns into 0.
  if (comma != CStdString::npos) csd.erase(comma);
  size_t space = csd.rfind(' ');
  CStdString number = space == CStdString::npos ? csd : CStdString(csd.substr(space + 1));
  if (!number.empty()) servicePack_ = std::atoi(number.c_str());
}

bool OSInfo::is9x() const {
  // OS_UNKNOWN is in none of the three family tests, so after a failed detection they all answer
  // false.
  return osType_ == OS_95 || osType_ == OS_98 || osType_ == OS_98SE || osType_ == OS_ME;
}

bool OSInfo::isNT() const {
  return osType_ == OS_NT4 || osType_ == OS_2K || osType_ == OS_2K3 || osType_ == OS_XP ||
         osType_ == OS_VISTA;
}

bool OSInfo::is2KOrLater() const {
  return osType_ == OS_2K || osType_ == OS_2K3 || osType_ == OS_XP || osType_ == OS_VISTA;
}
