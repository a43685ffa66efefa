// Which Windows family and release this is, its service pack, and whether it
// is a 64-bit system; detected from the registry at construction.
#ifndef CORLOG_SYSTEM_OSINFO_H
#define CORLOG_SYSTEM_OSINFO_H

#include <cstdint>

class Registry;

class OSInfo {
 public:
  enum OSType : int32_t {
    OS_UNKNOWN,
    OS_95,
    OS_98,
    OS_98SE,
    OS_ME,
    OS_NT4,
    OS_2K,
    OS_2K3,
    OS_XP,
    OS_VISTA,  // and every later NT 6 release
  };

  OSInfo();  // detects at once
  void initialize();

  // The system this process runs on, detected at the first call and kept.
  // That is sound because the version values of a running system do not
  // change while a process runs: an update that changes them takes a restart,
  // and every later process detects afresh.
  static OSInfo Detected();
  // Drops the kept detection, so that the next Detected() reads the registry
  // again. For tests that change the simulated system; nothing else calls it.
  static void ForgetDetected();

  int32_t osType() const { return osType_; }
  bool is9x() const;
  bool isNT() const;
  bool is2KOrLater() const;
  bool is64Bit() const { return is64Bit_; }
  int32_t majorVersion() const { return major_; }
  int32_t minorVersion() const { return minor_; }
  int32_t servicePack() const { return servicePack_; }

 private:
  // The two families, from their version numbers; detectNT answers false for
  // an NT version it does not know, which has no service pack to read.
  void detect9x(Registry& registry, int32_t major, int32_t minor);
  bool detectNT(Registry& registry, int32_t major, int32_t minor);
  void readServicePack(Registry& registry);

  int32_t osType_;
  int32_t servicePack_;
  int32_t major_;
  int32_t minor_;
  bool is64Bit_;
};

#endif  // CORLOG_SYSTEM_OSINFO_H
