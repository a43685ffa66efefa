// OS detection from the version values of the registry. The real machine is
// detected on both platforms; other releases are simulated on the stand-in by
// setting the values through the registry calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RegistrySeed.h"
#include "support/TestMachine.h"
#include "system/OSInfo.h"
#include "winapi/WinApi.h"

namespace {

using testing_support::DiagnosticCapture;

// Checks OSInfo by comparing its accessors with the version values of the registry. The simulated
// cases first put values under the two keys below through Seed(), then construct an OSInfo or call
// initialize() again, since detection takes place at those two moments and later changes do not
// reach the object. A usable VersionNumber under the first key selects the 9x branch; when it is
// absent, empty or unreadable, CurrentVersion under the second key decides. On Windows itself one
// test is compiled, and it goes by the machine's real registry.
const char kWindowsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";
const char kNtKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion";

#ifdef _WIN32
// Gives an empty string for a missing key, a missing value, a type other than REG_SZ, or data of
// more than 511 bytes (the query then fails with ERROR_MORE_DATA), so a caller cannot tell these
// cases apart.
std::string ReadText(const char* path, const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char buffer[512] = {};
  // One byte less than the buffer is offered. As the buffer starts zeroed, its last byte stays
  // NUL, and text stored without a terminator still ends inside the array.
  DWORD size = sizeof(buffer) - 1;
  DWORD type = 0;
  LSTATUS rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  // Closed before the result is looked at, so a failed query releases the handle too.
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_SZ ? buffer : "";
}
#endif

// Adds nothing to MachineTest, from which Scratch() and Seed() come; it just gives the TEST_F
// cases below their suite name.
class OSInfoTest : public testing_support::MachineTest {};

TEST_F(OSInfoTest, DetectsThisMachineAsA64BitNt6Release) {
  // Has to exist before the OSInfo: detection runs in the constructor, and a line written there
  // would otherwise escape the final check.
  DiagnosticCapture diagnostics(Scratch("diagnostics.log"));
  OSInfo info;
  // OS_VISTA covers the whole NT 6 family, not one release: 6.0, 6.1 and 6.3 are all expected to
  // give it further down.
  EXPECT_EQ(info.osType(), OSInfo::OS_VISTA);
  EXPECT_TRUE(info.isNT());
  EXPECT_TRUE(info.is2KOrLater());
  EXPECT_FALSE(info.is9x());
  EXPECT_TRUE(info.is64Bit());
  EXPECT_EQ(info.majorVersion(), 6);
#ifdef _WIN32
  // Wine reports NT 6.1 with "Service Pack 1"; Windows 10 reports 6.3 and no service pack.
  if (ReadText(kNtKey, "CSDVersion") == "Service Pack 1") {
    EXPECT_EQ(info.minorVersion(), 1);
    EXPECT_EQ(info.servicePack(), 1);
  }
#else
  // The simulated registry starts out as NT 6.3 without a service pack. Later tests that leave the
  // NT key alone lean on this when they expect OS_VISTA.
  EXPECT_EQ(info.minorVersion(), 3);
  EXPECT_EQ(info.servicePack(), 0);
#endif
  EXPECT_TRUE(diagnostics.Lines().empty());
}

#ifndef _WIN32

using testing_support::RegistrySeed;

// The mere presence of this key makes a release 64-bit, and not for every release: the "Nt4" row
// has the key and still expects false.
const char kWow64Key[] = "Software\\Wow6432Node";

// One row of the tables: the registry state to set up, then what OSInfo must report for it. Rows
// are filled by position, so a field inserted in the middle shifts the meaning of the values after
// it in all of them.
struct DetectCase {
  // Also becomes the test's name through the lambda of each table, so it must be unique within its
  // table and hold just letters, digits and underscores, as GoogleTest demands.
  const char* label;
  // The registry (null: the value is absent).
  const char* versionNumber;
  // Matters for 4.10 and 4.89, where "A", trimmed and in any case, turns 98 into 98SE. "Win95" and
  // "WinMe" carry an "A" as well and keep their type.
  const char* subVersionNumber;
  const char* currentVersion;
  const char* csdVersion;
  bool wow64Key;
  // What is detected.
  int32_t type;
  int32_t major;
  int32_t minor;
  int32_t servicePack;
  bool is64Bit;
  const char* line;  // the one diagnostic line, or null for none
};

// GoogleTest finds this through the argument's namespace. Without it a failing row would be
// printed as the raw bytes of the struct.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.label; }

// WithParamInterface is mixed in rather than TestWithParam, because MachineTest is already a
// fixture and TestWithParam would bring in a second ::testing::Test base.
class OSInfoDetectionTest : public testing_support::MachineTest,
                            public ::testing::WithParamInterface<DetectCase> {};

TEST_P(OSInfoDetectionTest, Detects) {
  const DetectCase& c = GetParam();
  // Asserted, since a failed seed would leave other values in place and make the checks below
  // meaningless. A null is passed on as well: it takes the value away, so that the 6.3 the
  // registry starts with does not leak into a row that wants no CurrentVersion.
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kWindowsKey, "VersionNumber", c.versionNumber));
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kWindowsKey, "SubVersionNumber", c.subVersionNumber));
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kNtKey, "CurrentVersion", c.currentVersion));
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kNtKey, "CSDVersion", c.csdVersion));
  // Set explicitly in both directions, because the registry starts as a 64-bit machine; a 32-bit
  // row has to remove the key.
  ASSERT_TRUE(c.wow64Key ? Seed().Holds(HKEY_LOCAL_MACHINE, kWow64Key)
                         : Seed().LacksKey(HKEY_LOCAL_MACHINE, kWow64Key));

  DiagnosticCapture diagnostics(Scratch("diagnostics.log"));
  OSInfo info;
  EXPECT_EQ(info.osType(), c.type);
  EXPECT_EQ(info.majorVersion(), c.major);
  EXPECT_EQ(info.minorVersion(), c.minor);
  EXPECT_EQ(info.servicePack(), c.servicePack);
  EXPECT_EQ(info.is64Bit(), c.is64Bit);
  // Stays empty when no line is expected, so the comparison also fails on an unexpected or
  // additional diagnostic.
  std::vector<std::string> expected;
  if (c.line != nullptr) expected.push_back(c.line);
  EXPECT_EQ(diagnostics.Lines(), expected);
}

const char* const kNone = nullptr;

// With major 4 the minor number decides: 0 and 9 give 95, 10 and 89 give 98 or 98SE, 90 gives Me.
// The minor is a whole number, not a decimal fraction, so "4.9" is 9 and stays 95, while
// "4.90.3000" is 90. Text that is no number reads as 0 and, like major 5, ends as unknown with a
// diagnostic.
INSTANTIATE_TEST_SUITE_P(
    NineX, OSInfoDetectionTest,
    ::testing::Values(
        DetectCase{"Win98SE", "4.10.2222", " A ", kNone, kNone, false, OSInfo::OS_98SE, 4, 10, 0, false, kNone},
        DetectCase{"Win98SELower", "4.10.2222", "\ta\r\n", kNone, kNone, false, OSInfo::OS_98SE, 4, 10, 0, false,
                   kNone},
        DetectCase{"Win98BlankSub", "4.10.1998", "   ", kNone, kNone, false, OSInfo::OS_98, 4, 10, 0, false, kNone},
        DetectCase{"Win98NoSub", "4.10.1998", kNone, kNone, kNone, false, OSInfo::OS_98, 4, 10, 0, false, kNone},
        DetectCase{"Win98OtherSub", "4.10.2222", "B", kNone, kNone, false, OSInfo::OS_98, 4, 10, 0, false, kNone},
        DetectCase{"Win98Minor89", "4.89", " A ", kNone, kNone, false, OSInfo::OS_98SE, 4, 89, 0, false, kNone},
        DetectCase{"WinMe", "4.90.3000", " A ", kNone, kNone, false, OSInfo::OS_ME, 4, 90, 0, false, kNone},
        DetectCase{"Win95", "4.00.950", "A", kNone, kNone, false, OSInfo::OS_95, 4, 0, 0, false, kNone},
        DetectCase{"Win95Minor9", "4.9", kNone, kNone, kNone, false, OSInfo::OS_95, 4, 9, 0, false, kNone},
        DetectCase{"NineXMajorOnly", "4", kNone, kNone, kNone, false, OSInfo::OS_95, 4, 0, 0, false, kNone},
        DetectCase{"NineXMajor5", "5.0", kNone, kNone, kNone, false, OSInfo::OS_UNKNOWN, 5, 0, 0, false,
                   "OSInfo::initialize: invalid 9X version (major: 5, minor: 0)"},
        DetectCase{"NineXNotANumber", "x.y", kNone, kNone, kNone, false, OSInfo::OS_UNKNOWN, 0, 0, 0, false,
                   "OSInfo::initialize: invalid 9X version (major: 0, minor: 0)"},
        // The 9x value wins over the NT key, whose service pack and 64-bit test are not read.
        DetectCase{"NineXBeforeNt", "4.10.2222", kNone, "5.1", "Service Pack 2", true, OSInfo::OS_98, 4, 10, 0,
                   false, kNone}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.label); });

// Two kinds of unknown differ here. 5.3 has a known major, so it is quiet and keeps its service
// pack and 64-bit flag; 7.0 and 10.0 write a line and leave both at 0 and false although the
// values are there. An empty version text counts as a missing one.
INSTANTIATE_TEST_SUITE_P(
    Nt, OSInfoDetectionTest,
    ::testing::Values(
        DetectCase{"Nt4", kNone, kNone, "4.0", "Service Pack 6", true, OSInfo::OS_NT4, 4, 0, 6, false, kNone},
        DetectCase{"Win2000", kNone, kNone, "5.0", "Service Pack 4", false, OSInfo::OS_2K, 5, 0, 4, false, kNone},
        DetectCase{"WinXP", kNone, kNone, "5.1", "Service Pack 3", false, OSInfo::OS_XP, 5, 1, 3, false, kNone},
        DetectCase{"WinXP64", kNone, kNone, "5.2", "Service Pack 2", true, OSInfo::OS_2K3, 5, 2, 2, true, kNone},
        DetectCase{"Server2003", kNone, kNone, "5.2", kNone, false, OSInfo::OS_2K3, 5, 2, 0, false, kNone},
        DetectCase{"Nt53", kNone, kNone, "5.3", "Service Pack 1", true, OSInfo::OS_UNKNOWN, 5, 3, 1, true, kNone},
        DetectCase{"Win7", kNone, kNone, "6.1", "Service Pack 1", true, OSInfo::OS_VISTA, 6, 1, 1, true, kNone},
        DetectCase{"Vista32", kNone, kNone, "6.0", kNone, false, OSInfo::OS_VISTA, 6, 0, 0, false, kNone},
        DetectCase{"Nt6MajorOnly", kNone, kNone, "6", kNone, true, OSInfo::OS_VISTA, 6, 0, 0, true, kNone},
        DetectCase{"Nt7", kNone, kNone, "7.0", "Service Pack 3", true, OSInfo::OS_UNKNOWN, 7, 0, 0, false,
                   "OSInfo::initialize: invalid NT version (major: 7, minor 0)"},
        DetectCase{"Nt10", kNone, kNone, "10.0", kNone, true, OSInfo::OS_UNKNOWN, 10, 0, 0, false,
                   "OSInfo::initialize: invalid NT version (major: 10, minor 0)"},
        DetectCase{"NoVersion", kNone, kNone, kNone, "Service Pack 3", true, OSInfo::OS_UNKNOWN, 0, 0, 0, false,
                   "OSInfo::initialize: could not locate version info in the registry!"},
        DetectCase{"EmptyVersions", "", kNone, "", kNone, true, OSInfo::OS_UNKNOWN, 0, 0, 0, false,
                   "OSInfo::initialize: could not locate version info in the registry!"}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.label); });

// The rows fit one reading: cut at the first comma, then take the leading digits of the last word.
// "Service Pack 1, v.1011" becomes "Service Pack 1" and gives 1; ",Service Pack 3" leaves nothing
// before the comma and gives 0; "12a" gives 12.
INSTANTIATE_TEST_SUITE_P(
    ServicePack, OSInfoDetectionTest,
    ::testing::Values(
        DetectCase{"Empty", kNone, kNone, "5.1", "", false, OSInfo::OS_XP, 5, 1, 0, false, kNone},
        DetectCase{"WithBuild", kNone, kNone, "5.1", "Service Pack 1, v.1011", false, OSInfo::OS_XP, 5, 1, 1, false,
                   kNone},
        DetectCase{"NoNumber", kNone, kNone, "5.1", "Service Pack", false, OSInfo::OS_XP, 5, 1, 0, false, kNone},
        DetectCase{"TrailingSpace", kNone, kNone, "5.1", "Service Pack ", false, OSInfo::OS_XP, 5, 1, 0, false,
                   kNone},
        DetectCase{"NoSpace", kNone, kNone, "5.1", "2", false, OSInfo::OS_XP, 5, 1, 2, false, kNone},
        DetectCase{"CommaFirst", kNone, kNone, "5.1", ",Service Pack 3", false, OSInfo::OS_XP, 5, 1, 0, false,
                   kNone},
        DetectCase{"TwoDigits", kNone, kNone, "5.0", "Service Pack 12a", false, OSInfo::OS_2K, 5, 0, 12, false,
                   kNone}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.label); });

TEST_F(OSInfoTest, FamilyPredicates) {
  struct Case {
    const char* versionNumber;
    const char* currentVersion;
    bool is9x;
    bool isNT;
    bool is2KOrLater;
  };
  // The predicates follow the detected type and not the bare numbers: 5.3 is above 5.0, yet as an
  // unknown release it belongs to no family. NT 4 is the one NT row that is not 2000 or later.
  const Case cases[] = {
      {"4.0", nullptr, true, false, false},    // 95
      {"4.10", nullptr, true, false, false},   // 98
      {"4.90", nullptr, true, false, false},   // Me
      {nullptr, "4.0", false, true, false},    // NT 4
      {nullptr, "5.0", false, true, true},     // 2000
      {nullptr, "5.1", false, true, true},     // XP
      {nullptr, "5.2", false, true, true},     // 2003
      {nullptr, "6.3", false, true, true},     // Vista and later
      {nullptr, "5.3", false, false, false},   // unknown
      {nullptr, nullptr, false, false, false}  // nothing found
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.versionNumber ? c.versionNumber : "-") + "/" +
                 (c.currentVersion ? c.currentVersion : "-"));
    // Both values are set in each round, nulls included. If the 4.90 of the Me row stayed behind,
    // the NT rows after it would still be detected as 9x.
    ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kWindowsKey, "VersionNumber", c.versionNumber));
    ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kNtKey, "CurrentVersion", c.currentVersion));
    OSInfo info;
    EXPECT_EQ(info.is9x(), c.is9x);
    EXPECT_EQ(info.isNT(), c.isNT);
    EXPECT_EQ(info.is2KOrLater(), c.is2KOrLater);
  }
}

// The number 4 reads as "4", which has no minor part, so the result equals that of the
// "NineXMajorOnly" row.
TEST_F(OSInfoTest, NumberValuesCountAsTheirDecimalText) {
  ASSERT_TRUE(Seed().Holds(HKEY_LOCAL_MACHINE, kWindowsKey, {RegistrySeed::Number("VersionNumber", 4)}));
  OSInfo info;
  EXPECT_EQ(info.osType(), OSInfo::OS_95);
  EXPECT_EQ(info.majorVersion(), 4);
  EXPECT_EQ(info.minorVersion(), 0);
}

TEST_F(OSInfoTest, UnreadableValuesCountAsEmpty) {
  // A binary "VersionNumber" cannot be read as text: the NT key decides.
  ASSERT_TRUE(Seed().Holds(HKEY_LOCAL_MACHINE, kWindowsKey, {{"VersionNumber", REG_BINARY, "4.10"}}));
  // Had the four bytes been taken as text, 4.10 would have won over the NT key and given a 9x
  // release.
  OSInfo info;
  EXPECT_EQ(info.osType(), OSInfo::OS_VISTA);
}

TEST_F(OSInfoTest, EachDetectionReadsTheRegistryAnew) {
  OSInfo info;
  ASSERT_EQ(info.osType(), OSInfo::OS_VISTA);
  ASSERT_TRUE(info.is64Bit());
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kWindowsKey, "VersionNumber", "4.10.2222"));
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kNtKey, "CSDVersion", "Service Pack 3"));
  EXPECT_EQ(OSInfo().osType(), OSInfo::OS_98);
  // A second run on a used object must also reset what the first one found: the 64-bit flag was
  // true and has to return to false, and the seeded "Service Pack 3" must not show, because the 9x
  // branch does not read it.
  info.initialize();
  EXPECT_EQ(info.osType(), OSInfo::OS_98);
  EXPECT_FALSE(info.is64Bit());
  EXPECT_EQ(info.servicePack(), 0);
  EXPECT_EQ(info.minorVersion(), 10);
}

// The same value under HKEY_LOCAL_MACHINE would give OS_98, as the test before this one shows.
TEST_F(OSInfoTest, OnlyTheMachineRegistryCounts) {
  ASSERT_TRUE(Seed().Holds(HKEY_CURRENT_USER, kWindowsKey, {RegistrySeed::Text("VersionNumber", "4.10.2222")}));
  EXPECT_EQ(OSInfo().osType(), OSInfo::OS_VISTA);
}

#endif  // !_WIN32

}  // namespace
