// SystemPath: the folders that the path codes name, on the machine at hand
// (the stand-in's or Wine's), plus simulated systems on the stand-in.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/RegistrySeed.h"
#include "support/TestMachine.h"
#include "system/SystemPath.h"
#include "winapi/WinApi.h"

#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

using testing_support::DiagnosticCapture;
using testing_support::MachineTest;
using testing_support::RegistrySeed;
using testing_support::SystemDirectory;
using testing_support::TempDirectory;
using testing_support::WindowsDirectory;

namespace {

const char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
// The path begins with eight letters and a backslash; RegistryFoldersAndTheAllUsersFlag cuts off
// those eight letters by offset, so a change to the beginning has to be made there too.
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kDefaultShellFolders[] =
    ".Default\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string Directory(int32_t code, bool allUsers = false) { return SystemPath(code, allUsers).GetDirectory(); }

std::string PrinterDrivers() { return SystemDirectory() + "\\spool\\drivers\\x64"; }

class SystemPathTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    diagnostics_.reset(new DiagnosticCapture(Scratch("diagnostics.log")));
  }
  void TearDown() override {
    // The capture is opened after the base is set up and closed before the base is torn down, so
    // it lies wholly within the fixture's own lifetime.
    diagnostics_.reset();
    MachineTest::TearDown();
  }
  std::unique_ptr<DiagnosticCapture> diagnostics_;
};

}  // namespace

TEST_F(SystemPathTest, InvalidCodesLogAndLeaveAnEmptyButUsablePath) {
  const struct {
    int32_t code;
    const char* line;
  } cases[] = {
      {29, "SystemPath::ctor: invalid path code 29"},
      {-1, "SystemPath::ctor: invalid path code -1"},
      {INT_MIN, "SystemPath::ctor: invalid path code -2147483648"},
  };
  for (const auto& c : cases) {
    diagnostics_->Clear();
    SystemPath path(c.code, true);
    EXPECT_FALSE(path.HasDirectory()) << c.code;
    EXPECT_FALSE(path.HasFileName()) << c.code;
    EXPECT_EQ(diagnostics_->Lines(), std::vector<std::string>{c.line});
    path.SetFileName("x.txt");
    // With no directory the separator is still put before the name, which gives a path from the
    // root of the current drive.
    EXPECT_EQ(path.FullPath(), "\\x.txt");
  }
}

TEST_F(SystemPathTest, FoldersOfTheWindowsAndSystemDirectories) {
  const std::string windows = WindowsDirectory();
  const struct {
    int32_t code;
    std::string expected;
  } cases[] = {
      {SystemPath::PATH_DRIVER_CACHE, windows + "\\Driver Cache\\x64"},  // a 64-bit system
      {SystemPath::PATH_DRIVER_CACHE_I386, windows + "\\Driver Cache\\i386"},
      {SystemPath::PATH_DRIVER_CACHE_AMD64, windows + "\\Driver Cache\\amd64"},
      {SystemPath::PATH_DRIVER_CACHE_X64, windows + "\\Driver Cache\\x64"},
      {SystemPath::PATH_FONTS, windows + "\\Fonts"},
      {SystemPath::PATH_SYSTEM, SystemDirectory()},
      {SystemPath::PATH_INF, windows + "\\Inf"},
      {SystemPath::PATH_WINDOWS_DRIVE, "C:"},
      {SystemPath::PATH_TEMP, TempDirectory()},  // without GetTempPathA's trailing backslash
      {SystemPath::PATH_WINDOWS, windows},
  };
  for (const auto& c : cases) {
    for (bool allUsers : {false, true}) {
      SystemPath path(c.code, allUsers);
      EXPECT_EQ(path.GetDirectory(), c.expected) << c.code;
      EXPECT_FALSE(path.HasFileName()) << c.code;
    }
  }
  EXPECT_EQ(SystemPath(SystemPath::PATH_WINDOWS_DRIVE, false).FullPath(), "C:");
  // Covers the ten codes with both flags and the drive above: 21 valid constructions and not one
  // line.
  EXPECT_TRUE(diagnostics_->Lines().empty());
}

TEST_F(SystemPathTest, PrinterFoldersOnAnNt6System) {
  const std::string drivers = PrinterDrivers();
  // The driver folder is spool\drivers\x64 below the system directory: one level up is the drivers
  // root, two levels up the spool folder.
  const std::string spool = SystemDirectory() + "\\spool";
  const struct {
    int32_t code;
    std::string expected;
  } cases[] = {
      {SystemPath::PATH_PRINTER_DRIVERS, drivers},
      {SystemPath::PATH_PRINTER_DRIVERS_VERSION, drivers + "\\3"},
      {SystemPath::PATH_PRINT_PROCESSORS, spool + "\\prtprocs\\x64"},
      {SystemPath::PATH_SPOOL, spool},
      {SystemPath::PATH_PRINTER_DRIVERS_ROOT, spool + "\\drivers"},
      {SystemPath::PATH_PRINTER_DRIVERS_WIN40, spool + "\\drivers\\Win40\\0"},
      {SystemPath::PATH_PRINTER_DRIVERS_3, drivers + "\\3"},
      {SystemPath::PATH_PRINTER_DRIVERS_2, drivers + "\\2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Directory(c.code), c.expected) << c.code;
}

TEST_F(SystemPathTest, CurrentDirectoryWithoutTrailingBackslash) {
  // The current directory belongs to the whole process, so it is kept here and set back at the end
  // for the tests that follow.
  char saved[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, saved);
  ASSERT_TRUE(SetCurrentDirectoryA(ScratchDir().c_str()));
  EXPECT_TRUE(CStdString(Directory(SystemPath::PATH_CURRENT)).EqualsNoCase(ScratchDir()));
  // Windows reports a drive's root with its backslash, unlike other folders, so "C:\" is the case
  // where the trimming shows.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  EXPECT_EQ(Directory(SystemPath::PATH_CURRENT), "C:");
  SetCurrentDirectoryA(saved);
}

TEST_F(SystemPathTest, ProgramFoldersOfThisProgram) {
  char module[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
  ASSERT_GT(length, 0u);
  // GetModuleFileNameA returns 0 on failure and the buffer size when it cuts the name short; only
  // a length between the two is a whole name.
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  std::string program(module, length);
  // Each cut drops one level: C:\a\b\c\t.exe gives C:\a\b\c as the program folder, and two more
  // cuts give C:\a as the media root. When no backslash is left, find_last_of returns npos and the
  // text stays whole.
  program = program.substr(0, program.find_last_of('\\'));
  std::string mediaRoot = program.substr(0, program.find_last_of('\\'));
  mediaRoot = mediaRoot.substr(0, mediaRoot.find_last_of('\\'));
  EXPECT_EQ(Directory(SystemPath::PATH_PROGRAM), program);
  EXPECT_EQ(Directory(SystemPath::PATH_MEDIA_ROOT), mediaRoot);
  EXPECT_EQ(Directory(SystemPath::PATH_MEDIA_ROOT_2), mediaRoot);
}

TEST_F(SystemPathTest, RegistryFoldersAndTheAllUsersFlag) {
  // kShellFolders + 8 skips "Software" and starts at the backslash, so the result is the same key
  // path with SOFTWARE in capitals. Registry key names ignore case, so it names the matching key
  // under the machine hive.
  const std::string machineShellFolders = std::string("SOFTWARE") + (kShellFolders + 8);
  // The trailing backslash and the forward slash put the tidying of registry texts to the test:
  // the expected folders are X:\Common Files and X:\Programs.
  ASSERT_TRUE(Seed().Holds(HKEY_LOCAL_MACHINE, kCurrentVersion,
                           {RegistrySeed::Text("CommonFilesDir", "X:\\Common Files\\"),
                            RegistrySeed::Text("ProgramFilesDir", "X:/Programs")}));
  ASSERT_TRUE(Seed().Holds(HKEY_LOCAL_MACHINE, machineShellFolders,
                           {RegistrySeed::Text("Common AppData", "X:\\AppData"),
                            RegistrySeed::Text("Common Desktop", "X:\\Public\\Desktop"),
                            RegistrySeed::Text("Common Programs", "X:\\Public\\Programs")}));
  // The user's folders differ from the machine's, so each expected text tells which hive was read.
  ASSERT_TRUE(Seed().Holds(HKEY_CURRENT_USER, kShellFolders,
                           {RegistrySeed::Text("Desktop", "X:\\Me\\Desktop"),
                            RegistrySeed::Text("Programs", "X:\\Me\\Programs"),
                            RegistrySeed::Text("SendTo", "X:\\Me\\SendTo")}));

  const struct {
    int32_t code;
    bool allUsers;
    const char* expected;
  } cases[] = {
      {SystemPath::PATH_COMMON_FILES, false, "X:\\Common Files"},
      {SystemPath::PATH_PROGRAM_FILES, false, "X:\\Programs"},
      {SystemPath::PATH_COMMON_APPDATA, false, "X:\\AppData"},
      {SystemPath::PATH_COMMON_APPDATA, true, "X:\\AppData"},
      {SystemPath::PATH_DESKTOP, false, "X:\\Me\\Desktop"},
      {SystemPath::PATH_DESKTOP, true, "X:\\Public\\Desktop"},
      {SystemPath::PATH_PROGRAMS_MENU, false, "X:\\Me\\Programs"},
      {SystemPath::PATH_PROGRAMS_MENU, true, "X:\\Public\\Programs"},
      {SystemPath::PATH_SEND_TO, false, "X:\\Me\\SendTo"},
      {SystemPath::PATH_SEND_TO, true, "X:\\Me\\SendTo"},  // the flag is for codes 3 and 18 only
  };
  for (const auto& c : cases) EXPECT_EQ(Directory(c.code, c.allUsers), c.expected) << c.code << " " << c.allUsers;

  // A value that cannot be read gives an empty directory and no line.
  ASSERT_TRUE(Seed().LacksValue(HKEY_CURRENT_USER, kShellFolders, "SendTo"));
  // The user's own Desktop value stays in place, so the empty result below also shows that the
  // all-users folder does not fall back to it.
  ASSERT_TRUE(Seed().LacksValue(HKEY_LOCAL_MACHINE, machineShellFolders, "Common Desktop"));
  diagnostics_->Clear();
  EXPECT_EQ(Directory(SystemPath::PATH_SEND_TO), "");
  EXPECT_EQ(Directory(SystemPath::PATH_DESKTOP, true), "");
  EXPECT_TRUE(diagnostics_->Lines().empty());
}

TEST_F(SystemPathTest, DriverCabinetIsLookedForInTheX64ThenAmd64FoldersOfA64BitSystem) {
  const std::string cache = WindowsDirectory() + "\\Driver Cache";
  const std::string x64 = cache + "\\x64", amd64 = cache + "\\amd64", i386 = cache + "\\i386";
  // The destructor runs on every way out of the test, also when a failed ASSERT returns early, so
  // the folders made here do not stay for later tests.
  struct Cleanup {
    std::string folder;
    ~Cleanup() { testing_support::DeleteTree(folder); }
  } cleanup{cache};
  ASSERT_TRUE(testing_support::DeleteTree(cache));

  // Neither cabinet: the i386 folder's, existing or not.
  SystemPath none(SystemPath::PATH_DRIVER_CAB, false);
  // The name changes as well as the folder: with no cabinet found it is driver32.CAB, while a
  // found one is driver.CAB.
  EXPECT_EQ(none.FullPath(), i386 + "\\driver32.CAB");

  ASSERT_TRUE(CreateDirectoryA(cache.c_str(), nullptr));
  for (const std::string& folder : {x64, amd64, i386}) ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(testing_support::WriteBytes(amd64 + "\\driver.CAB", "cab"));
  // The x64 folder exists by now but holds no cabinet, so the search goes by the file and not by
  // the folder.
  EXPECT_EQ(SystemPath(SystemPath::PATH_DRIVER_CAB, false).FullPath(), amd64 + "\\driver.CAB");

  ASSERT_TRUE(testing_support::WriteBytes(x64 + "\\driver.CAB", "cab"));
  // With both cabinets there, x64 wins, which fixes the order of the search.
  EXPECT_EQ(SystemPath(SystemPath::PATH_DRIVER_CAB, false).FullPath(), x64 + "\\driver.CAB");
}

#ifndef _WIN32

namespace {

const char kNtCurrentVersion[] = "Software\\Microsoft\\Windows NT\\CurrentVersion";

// A simulated system: the version values that OS detection reads.
class SimulatedSystemTest : public SystemPathTest {
 protected:
  void Make9x(const char* version) {
    ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kCurrentVersion, "VersionNumber", version));
  }
  // VersionNumber is the value Make9x sets for the 9x family; it is removed here so that
  // CurrentVersion alone decides.
  void MakeNt(const char* version) {
    ASSERT_TRUE(Seed().LacksValue(HKEY_LOCAL_MACHINE, kCurrentVersion, "VersionNumber"));
    ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentVersion", version));
  }
  // Detection takes an NT system without this key as 32-bit. LacksKey removes only an empty key,
  // so nothing may be seeded below Wow6432Node before this call.
  void Make32Bit() { ASSERT_TRUE(Seed().LacksKey(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node")); }
};

}  // namespace

TEST_F(SimulatedSystemTest, MediaRootIsTwoLevelsAboveTheProgramFolder) {
  const struct {
    const char* module;
    const char* program;
    const char* mediaRoot;
  } cases[] = {
      {"D:\\Drivers\\Win\\setup.exe", "D:\\Drivers\\Win", "D:"},
      {"D:\\a\\b\\c\\setup.exe", "D:\\a\\b\\c", "D:\\a"},
      {"D:\\Win\\setup.exe", "D:\\Win", "D:"},
      {"D:\\setup.exe", "D:", "D:"},
  };
  for (const auto& c : cases) {
    // For D:\Win\setup.exe the program folder is D:\Win, one level up is D:, and the second step
    // has nothing left to drop, so the media root stays D:.
    standin::SetModuleFileName(c.module);
    EXPECT_EQ(Directory(SystemPath::PATH_PROGRAM), c.program) << c.module;
    EXPECT_EQ(Directory(SystemPath::PATH_MEDIA_ROOT), c.mediaRoot) << c.module;
    EXPECT_EQ(Directory(SystemPath::PATH_MEDIA_ROOT_2), c.mediaRoot) << c.module;
  }
  // A name that does not fit the 260-character buffer gives no folder.
  standin::SetModuleFileName("D:\\" + std::string(300, 'x') + "\\setup.exe");
  // The name has 3 + 300 + 10 = 313 characters. A name cut short would point to a wrong folder, so
  // the directory stays empty.
  EXPECT_EQ(Directory(SystemPath::PATH_PROGRAM), "");
  EXPECT_EQ(Directory(SystemPath::PATH_MEDIA_ROOT), "");
  standin::SetModuleFileName("C:\\Setup\\setup.exe");
}

TEST_F(SimulatedSystemTest, InvalidCodeDetectsTheSystemFirst) {
  ASSERT_TRUE(Seed().LacksValue(HKEY_LOCAL_MACHINE, kCurrentVersion, "VersionNumber"));
  ASSERT_TRUE(Seed().LacksValue(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "CurrentVersion"));
  diagnostics_->Clear();
  SystemPath path(29, false);
  EXPECT_FALSE(path.HasDirectory());
  // The order matters: detection's line comes before the refusal, so the system is read even for a
  // code that has no folder.
  EXPECT_EQ(diagnostics_->Lines(),
            (std::vector<std::string>{"OSInfo::initialize: could not locate version info in the registry!",
                                      "SystemPath::ctor: invalid path code 29"}));
}

TEST_F(SimulatedSystemTest, Windows98UsesTheDefaultUserForAllUsersAndNoVersionFolder) {
  Make9x("4.10.2222");
  // On 9x the all-users folders are read from the .Default user under HKEY_USERS, not from the
  // machine hive; the user's own still come from HKEY_CURRENT_USER.
  ASSERT_TRUE(Seed().Holds(HKEY_USERS, kDefaultShellFolders,
                           {RegistrySeed::Text("Desktop", "C:\\WINDOWS\\Desktop"),
                            RegistrySeed::Text("Programs", "C:\\WINDOWS\\Start Menu\\Programs")}));
  ASSERT_TRUE(
      Seed().HoldsText(HKEY_CURRENT_USER, kShellFolders, "Desktop", "C:\\WINDOWS\\Profiles\\me\\Desktop"));

  EXPECT_EQ(Directory(SystemPath::PATH_DESKTOP, true), "C:\\WINDOWS\\Desktop");
  EXPECT_EQ(Directory(SystemPath::PATH_PROGRAMS_MENU, true), "C:\\WINDOWS\\Start Menu\\Programs");
  EXPECT_EQ(Directory(SystemPath::PATH_DESKTOP, false), "C:\\WINDOWS\\Profiles\\me\\Desktop");
  // Neither NT 4 nor 2000 or later, and not the NT family: the driver folder as it is.
  EXPECT_EQ(Directory(SystemPath::PATH_PRINTER_DRIVERS_VERSION), PrinterDrivers());
  // On the NT family these two codes lead two levels and one level up; here they stay at the
  // driver folder.
  EXPECT_EQ(Directory(SystemPath::PATH_SPOOL), PrinterDrivers());
  EXPECT_EQ(Directory(SystemPath::PATH_PRINTER_DRIVERS_ROOT), PrinterDrivers());
  // The 9x family is never taken as 64-bit.
  EXPECT_EQ(Directory(SystemPath::PATH_DRIVER_CACHE), WindowsDirectory() + "\\Driver Cache\\i386");
  // No cabinet is made in this test, and the name is driver.CAB, not the driver32.CAB of the
  // 64-bit fallback.
  EXPECT_EQ(SystemPath(SystemPath::PATH_DRIVER_CAB, false).FullPath(),
            WindowsDirectory() + "\\Driver Cache\\i386\\driver.CAB");
}

TEST_F(SimulatedSystemTest, VersionFolderOfThePrinterDrivers) {
  const struct {
    const char* ntVersion;
    std::string expected;
  } cases[] = {
      {"4.0", PrinterDrivers() + "\\2"},
      {"5.0", PrinterDrivers() + "\\3"},
      {"5.1", PrinterDrivers() + "\\3"},
      {"6.1", PrinterDrivers() + "\\3"},
      {"5.3", PrinterDrivers()},  // not detected: neither
  };
  for (const auto& c : cases) {
    // The version changes several times in one test, so each new SystemPath has to detect the
    // system again; a result kept from the first case would give folder 2 throughout.
    MakeNt(c.ntVersion);
    EXPECT_EQ(Directory(SystemPath::PATH_PRINTER_DRIVERS_VERSION), c.expected) << c.ntVersion;
  }
}

TEST_F(SimulatedSystemTest, A32BitNtSystemUsesTheI386CacheAndItsCabinetUntested) {
  MakeNt("5.1");
  Make32Bit();
  const std::string x64 = WindowsDirectory() + "\\Driver Cache\\x64";
  // With the whole cache folder gone no cabinet can exist, yet the path below still names one: a
  // 32-bit system goes straight to i386 without looking for the file.
  ASSERT_TRUE(testing_support::DeleteTree(WindowsDirectory() + "\\Driver Cache"));
  EXPECT_EQ(Directory(SystemPath::PATH_DRIVER_CACHE), WindowsDirectory() + "\\Driver Cache\\i386");
  EXPECT_EQ(SystemPath(SystemPath::PATH_DRIVER_CAB, false).FullPath(),
            WindowsDirectory() + "\\Driver Cache\\i386\\driver.CAB");
  // The NT family still climbs from the driver folder.
  EXPECT_EQ(Directory(SystemPath::PATH_SPOOL), SystemDirectory() + "\\spool");
}

#endif  // !_WIN32
