// corlog uninstall: removes what a component recorded from the machine (on
// Linux the stand-in's simulated machine, under Wine the prefix), keeps what
// others still need, refuses what may not be touched, and keeps the record of
// whatever stayed. Each case plants the machine and the consolidated log,
// runs corlog as a process and looks at the files, the registry and the log.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "ToolTest.h"
#include "common/CStdString.h"
#include "support/HeldFile.h"
#include "support/RegistryValues.h"
#include "log/RecordingLock.h"
#include "system/Mutex.h"

using Json = nlohmann::json;
using testing_support::RegistrySeed;
using tool_testing::ToolResult;

namespace {

// The same mutex name corlog takes before it works on the log, so a test that holds it stands for
// another program that is busy recording.
const char* const kLockName = RecordingLock::kMutexName;
// Each file and folder made for uninstalling lives under here. Some expected lines spell the path
// out instead of using In(), so a new folder name has to be changed in those literals too.
const char kFolder[] = "C:\\CorlogUninstall";
const char kAppKey[] = "Software\\CorlogUninstall";
// A key that belongs to the whole machine. The tests touch only the value named after their own
// a.dll and never delete the key or its tree, unlike kAppKey.
const char kSharedDlls[] = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// Joins with one backslash and leaves the name as it is: In("App\\app.exe") is
// C:\CorlogUninstall\App\app.exe, and the ".." in "Empty\\..\\x.txt" reaches the log unresolved.
std::string In(const std::string& name) { return std::string(kFolder) + "\\" + name; }

// Makes one level only, so parents have to be made first. A folder that is already there counts as
// success, which lets cases name folders of the machine such as C:\ProgramData\Microsoft.
bool MakeFolder(const std::string& path) {
  return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// INVALID_FILE_ATTRIBUTES has every bit set, the directory bit among them, so without the first
// comparison a path that does not exist would pass for a folder.
bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Answers by whether the value can be read; its type and bytes are dropped.
bool ValueExists(HKEY root, const std::string& key, const char* name) {
  DWORD type = 0;
  std::string bytes;
  return testing_support::GetRaw(root, key, name, &type, &bytes);
}

}  // namespace

// The keys and values a case plants go with the test's seed; the folder is
// made here and removed at the end.
class UninstallTest : public ToolTest {
 protected:
  // Starts each case from the same state: the base fixture first, then old leftovers away, then
  // one fresh empty folder. A failed assertion here makes GoogleTest skip the test body, so no
  // case runs on a half-made machine.
  void SetUp() override {
    ToolTest::SetUp();
    // What a test before this one, or a crashed run, may have left.
    testing_support::DeleteTree(kFolder);
    testing_support::DeleteKeyTree(HKEY_LOCAL_MACHINE, kAppKey);
    // Only this one value goes, since the key is shared with the rest of the machine. The result
    // is ignored because usually there is nothing to delete.
    RegDeleteValueFrom(kSharedDlls, In("a.dll"));
    ASSERT_TRUE(MakeFolder(kFolder));
  }
  // Undoes SetUp in reverse, the folder before the base fixture. GoogleTest calls it after a fatal
  // assertion in the body as well, so a failed case leaves no folder behind.
  void TearDown() override {
    testing_support::DeleteTree(kFolder);
    ToolTest::TearDown();
  }
  // Opens the key with just the right that deleting a value needs. False means that the key could
  // not be opened or that the value could not be deleted, a missing one included; the key itself
  // stays in either case.
  static bool RegDeleteValueFrom(const std::string& key, const std::string& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return false;
    const bool deleted = RegDeleteValueA(handle, name.c_str()) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return deleted;
  }
  // Returns void because ASSERT_TRUE needs that. A failure returns from this helper only: the test
  // is marked as failed, but its body goes on.
  static void File(const std::string& path) { ASSERT_TRUE(testing_support::WriteBytes(path, "content")); }
  // Writes the consolidated log directly, so a case controls its exact sections and spelling
  // without recording through corlog first.
  static void WriteUlf(const std::vector<std::string>& lines) {
    ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), CrLf(lines)));
  }
  // Gives the whole result; callers compare its output with "yes\n" or "no\n". The query
  // consolidates the log, so it belongs after the run under test and not before a comparison of
  // log bytes.
  ToolResult Installed(const std::string& component) { return Run({"installed", component}); }
  // What the log holds now, as the next query would consolidate it.
  std::string Shown() { return Run({"show"}).out; }
};

// The whole walk: each kind of item of the component goes, in an order that
// empties folders before they are removed, and what another component that
// stays recorded too is kept; then the component leaves the log.
TEST_F(UninstallTest, RemovesTheComponentsItemsAndKeepsWhatAnotherComponentRecords) {
  // App will still hold common.dll at the end and so cannot be removed, while Start holds nothing
  // but the recorded link and can.
  ASSERT_TRUE(MakeFolder(In("App")));
  ASSERT_TRUE(MakeFolder(In("Start")));
  File(In("App\\app.exe"));
  File(In("App\\common.dll"));
  File(In("Start\\App.lnk"));
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, std::string(kAppKey) + "\\Settings", "Mode", "fast"));
  // A subkey below the recorded key: removing Own has to take Deep with it.
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, std::string(kAppKey) + "\\Own\\Deep", "X", "1"));
  // This value is in no section of the log. It shares its key with the recorded Mode, so its
  // survival shows that a registry entry is removed as one value and not as a key.
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, std::string(kAppKey) + "\\Settings", "Other", "stays"));
  // In these sections "=1" marks a single thing (file, link, registry value) and "=2" a container
  // (folder, whole key). App stands before its files on purpose: the order of removal must not
  // come from the order in the log. Other records the shared file as COMMON.DLL, so it is found
  // only if case is ignored.
  WriteUlf({"[Install]", "App=", "Other=", "",
       "[App_Files]", In("App") + "=2", In("App\\app.exe") + "=1", In("App\\common.dll") + "=1", "",
       "[App_Reg]", "HKEY_LOCAL_MACHINE\\" + std::string(kAppKey) + "\\Settings\\Mode=1",
       "HKLM\\" + std::string(kAppKey) + "\\Own=2", "",
       "[App_Start,Corvane_ZuzeDU]", In("Start\\App.lnk") + "=1", In("Start") + "=2", "",
       "[Other_Files]", In("App\\COMMON.DLL") + "=1", ""});

  // Lower case on purpose: the log says App, and the component is found all the same.
  ToolResult result = Run({"uninstall", "app"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The order is links, files, registry, then folders. The five removed are App.lnk, app.exe,
  // Mode, Own and Start; the two kept are common.dll and the App folder that holds it. Registry
  // paths come back with the root as the log spells it, HKEY_LOCAL_MACHINE or HKLM.
  EXPECT_EQ(result.out, "removed Start-menu link " + In("Start\\App.lnk") + "\n" +
                            "removed file " + In("App\\app.exe") + "\n" +
                            "kept file " + In("App\\common.dll") + " (also recorded by Other)\n" +
                            "removed registry entry HKEY_LOCAL_MACHINE\\" + kAppKey + "\\Settings\\Mode\n" +
                            "removed whole registry key HKLM\\" + kAppKey + "\\Own\n" +
                            "kept directory " + In("App") + " (not empty)\n" +
                            "removed Start-menu folder " + In("Start") + "\n" +
                            "5 removed, 0 scheduled, 2 kept, 0 failed\n");
  EXPECT_FALSE(Exists(In("App\\app.exe")));
  EXPECT_TRUE(Exists(In("App\\common.dll")));
  EXPECT_FALSE(Exists(In("Start")));
  EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, std::string(kAppKey) + "\\Settings", "Mode"));
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, std::string(kAppKey) + "\\Settings", "Other"));
  EXPECT_FALSE(testing_support::KeyExists(HKEY_LOCAL_MACHINE, std::string(kAppKey) + "\\Own"));
  // Both kept items are no obstacle: App has given up its claim on them, so it leaves the log
  // completely.
  EXPECT_EQ(Installed("App").out, "no\n");
  EXPECT_EQ(Installed("Other").out, "yes\n");
  // App's record of the kept file is gone, so Other is its only owner, and the answer shows the
  // spelling that Other recorded.
  EXPECT_EQ(Run({"owner", In("App\\common.dll")}).out, "Other: file " + In("App\\COMMON.DLL") + "\n");
}

// SharedDLLs counts the programs that share a file: one fewer, and the file
// goes (with its count) only when none is left.
TEST_F(UninstallTest, AFileCountedInSharedDllsGoesOnlyWithItsLastUser) {
  // The count is the SharedDLLs value before the run; the line is the first one corlog prints; the
  // two flags tell whether the file and its value are there afterwards.
  struct Case {
    uint32_t count;
    const char* line;
    bool fileStays;
    bool valueStays;
  };
  // One user is taken off each count: 2 leaves 1 ("1 program"), 3 leaves 2 ("2 programs"), and 1
  // leaves none, so file and value both go.
  const Case cases[] = {
      {2, "kept file C:\\CorlogUninstall\\a.dll (shared by 1 program)\n", true, true},
      {3, "kept file C:\\CorlogUninstall\\a.dll (shared by 2 programs)\n", true, true},
      {1, "removed file C:\\CorlogUninstall\\a.dll\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // The pass before this one left its logs behind; without this they would be mixed with the log
    // written below.
    RemoveLogs();
    File(In("a.dll"));
    ASSERT_TRUE(Seed().Holds(HKEY_LOCAL_MACHINE, kSharedDlls, {RegistrySeed::Number(In("a.dll"), c.count)}));
    WriteUlf({"[Install]", "App=", "", "[App_Files]", In("a.dll") + "=1", ""});
    ToolResult result = Run({"uninstall", "App"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Compares the first line with its newline and leaves the summary out. With no newline in the
    // output, npos + 1 wraps to 0, the text is empty and the comparison fails, as it should.
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), c.line);
    EXPECT_EQ(Exists(In("a.dll")), c.fileStays);
    DWORD type = 0;
    std::string bytes;
    const bool value = testing_support::GetRaw(HKEY_LOCAL_MACHINE, kSharedDlls, In("a.dll").c_str(), &type, &bytes);
    EXPECT_EQ(value, c.valueStays);
    // After the case with a count of 1 there is no value to compare. In the others it must be
    // exactly one lower, so a start of 3 leaves 2.
    if (value) {
      EXPECT_EQ(bytes, testing_support::Dword(c.count - 1));
    }
    // App leaves the log even where the file stays. Its share has been given back, and a second
    // uninstall must not lower the count again.
    EXPECT_EQ(Installed("App").out, "no\n");
  }
}

// A file another program holds (a running uninstaller, say) is deleted at
// the next start of Windows, and the folder that holds only it after it.
TEST_F(UninstallTest, AFileInUseIsScheduledForTheNextStartAndItsFolderAfterIt) {
  ASSERT_TRUE(MakeFolder(In("Busy")));
  File(In("Busy\\busy.dll"));
  WriteUlf({"[Install]", "App=", "", "[App_Files]", In("Busy\\busy.dll") + "=1", In("Busy") + "=2", ""});
  // Taken after the file is written and kept to the end of the test, so the file is in use during
  // the whole corlog run.
  testing_support::HeldFile held(In("Busy\\busy.dll"), testing_support::HeldFile::kInUse);
  ASSERT_TRUE(held.held());
  ToolResult result = Run({"uninstall", "App"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The folder still holds busy.dll when corlog looks at it, yet it is scheduled and not kept as
  // "not empty", because everything in it is due to go. Scheduled items count as success, hence
  // status 0.
  EXPECT_EQ(result.out, "scheduled file " + In("Busy\\busy.dll") +
                            " (in use; removed at the next start of Windows)\n" + "scheduled directory " +
                            In("Busy") + " (holds only what goes at the next start of Windows; removed after it)\n" +
                            "0 removed, 2 scheduled, 0 kept, 0 failed\n");
  // The list of delayed deletions belongs to the machine and may hold entries of others, so only
  // paths that start with the test's folder are looked at, in the order they were queued.
  std::vector<std::string> ours;
  for (const std::string& path : testing_support::DelayedDeletions())
    if (CStdString(path.substr(0, std::string(kFolder).size())).EqualsNoCase(kFolder)) ours.push_back(path);
  // Has to be fatal, since both elements are indexed next.
  ASSERT_EQ(ours.size(), 2u);
  // The order matters: Windows carries out delayed deletions in the order they were queued, and a
  // folder can be removed only once it is empty.
  EXPECT_TRUE(CStdString(ours[0]).EqualsNoCase(In("Busy\\busy.dll")));
  EXPECT_TRUE(CStdString(ours[1]).EqualsNoCase(In("Busy")));
  EXPECT_EQ(Installed("App").out, "no\n");
}

#ifndef _WIN32
// Where the delayed move is refused, the file in use stays, and so does its
// record and its component: nothing is forgotten that is still there.
TEST_F(UninstallTest, AFileInUseThatCannotBeScheduledStaysRecorded) {
  File(In("busy.dll"));
  File(In("free.dll"));
  WriteUlf({"[Install]", "App=", "", "[App_Files]", In("busy.dll") + "=1", In("free.dll") + "=1", ""});
  testing_support::HeldFile held(In("busy.dll"), testing_support::HeldFile::kInUse);
  // The extra setting, given to this run only, makes the simulated machine refuse the delayed
  // move, which leaves corlog no way to get rid of the held file.
  ToolResult result = Run({"uninstall", "App"}, {"CORLOG_STANDIN_NO_DELAYED_MOVE=1"});
  EXPECT_EQ(result.exitCode, 1);
  // The failed file comes first and does not stop the run: free.dll is still removed.
  EXPECT_EQ(result.out, "failed file " + In("busy.dll") +
                            " (in use, and its deletion at the next start of Windows was refused, error code 120)\n" +
                            "removed file " + In("free.dll") + "\n" + "1 removed, 0 scheduled, 0 kept, 1 failed\n");
  EXPECT_TRUE(Exists(In("busy.dll")));
  EXPECT_FALSE(Exists(In("free.dll")));
  EXPECT_EQ(Installed("App").out, "yes\n");
  // Two paths are asked for and one line comes back: the record of free.dll went with the file,
  // that of busy.dll stayed.
  EXPECT_EQ(Run({"owner", In("busy.dll"), In("free.dll")}).out, "App: file " + In("busy.dll") + "\n");
}
#endif

// A failure keeps the item recorded with its component (still installed), so
// that a later uninstall can finish the job once the cause is gone.
TEST_F(UninstallTest, AnItemThatFailsStaysRecordedAndALaterUninstallFinishes) {
  // A folder where the log says a file: DeleteFileA refuses it.
  ASSERT_TRUE(MakeFolder(In("odd.dll")));
  File(In("plain.txt"));
  // Parent hangs off the root and App off Parent. Uninstalling Parent must therefore go down to
  // App, which is where the files are recorded.
  WriteUlf({"[Install]", "Parent=", "", "[Parent]", "App=", "", "[App_Files]", In("odd.dll") + "=1",
       In("plain.txt") + "=1", ""});
  ToolResult result = Run({"uninstall", "Parent"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "failed file " + In("odd.dll") + " (access denied, error code 5)\n" + "removed file " +
                            In("plain.txt") + "\n" + "1 removed, 0 scheduled, 0 kept, 1 failed\n");
  EXPECT_NE(result.err.find("stays on this machine and in the log"), std::string::npos) << result.err;
  // The path from the root to it stays too.
  EXPECT_EQ(Installed("App").out, "yes\n");
  EXPECT_EQ(Installed("Parent").out, "yes\n");
  // Only the failed item is still recorded; plain.txt has left the log with its file.
  EXPECT_EQ(Run({"owner", In("odd.dll"), In("plain.txt")}).out, "App: file " + In("odd.dll") + "\n");

  // Takes the cause away: a real file replaces the folder that DeleteFileA could not delete.
  ASSERT_TRUE(RemoveDirectoryA(In("odd.dll").c_str()));
  File(In("odd.dll"));
  ToolResult again = Run({"uninstall", "Parent"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  // Just one item this time. With it gone nothing holds App or Parent in the log any longer.
  EXPECT_EQ(again.out, "removed file " + In("odd.dll") + "\n1 removed, 0 scheduled, 0 kept, 0 failed\n");
  EXPECT_EQ(Installed("App").out, "no\n");
  EXPECT_EQ(Installed("Parent").out, "no\n");
}

// What could name more than the program's own things is refused before
// anything is touched, reported, and kept recorded; the rest goes.
TEST_F(UninstallTest, RefusesWhatIsNotAPlainPathOrNamesAProtectedPlace) {
  const std::string startPrograms = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs";
  ASSERT_TRUE(MakeFolder("C:\\ProgramData\\Microsoft"));
  ASSERT_TRUE(MakeFolder("C:\\ProgramData\\Microsoft\\Windows"));
  ASSERT_TRUE(MakeFolder("C:\\ProgramData\\Microsoft\\Windows\\Start Menu"));
  ASSERT_TRUE(MakeFolder(startPrograms));
  // Has to exist so that Empty\..\x.txt leads to the real x.txt. The path is refused for its form
  // and not because nothing is there.
  ASSERT_TRUE(MakeFolder(In("Empty")));
  File(In("x.txt"));
  File(In("plain.txt"));
  // A value under the protected Run key, and below it a key that the item without a root might be
  // taken for. Both are checked at the end, so a wrong removal would show.
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Keep", "1"));
  ASSERT_TRUE(Seed().Holds(HKEY_CURRENT_USER, "Software\\CorlogKeep"));
  struct Case {
    const char* kind;  // the section suffix and its value
    std::string item;
    // Written for a file; where the item under _Files turns out to be a folder on this machine,
    // the loop changes the wording.
    std::string line;
  };
  // The forms that depend on a current drive or folder (x.txt, C:x.txt, \CorlogUninstall\x.txt)
  // come first, then protected places, some in lower case or with a trailing backslash to show
  // that spelling does not get round the check. Registry items follow, with parents of protected
  // keys and the Wow6432Node view among them.
  const std::vector<Case> cases = {
      {"_Files", "x.txt", "refused file x.txt (not an absolute path)"},
      {"_Files", In("Empty\\..\\x.txt"), "refused file " + In("Empty\\..\\x.txt") + " (holds a \"..\" step)"},
      {"_Files", "C:x.txt", "refused file C:x.txt (not an absolute path)"},
      {"_Files", "\\CorlogUninstall\\x.txt", "refused file \\CorlogUninstall\\x.txt (not an absolute path)"},
      {"_Files", "C:\\", "refused file C:\\ (a protected place)"},
      {"_Files", testing_support::WindowsDirectory(),
       "refused file " + testing_support::WindowsDirectory() + " (a protected place)"},
      {"_Files", testing_support::SystemDirectory() + "\\",
       "refused file " + testing_support::SystemDirectory() + "\\ (a protected place)"},
      {"_Files", "C:\\Program Files", "refused file C:\\Program Files (a protected place)"},
      {"_Files", "c:\\program files (x86)", "refused file c:\\program files (x86) (a protected place)"},
      {"_Files", "C:\\ProgramData", "refused file C:\\ProgramData (a protected place)"},
      {"_Files", "C:\\Users", "refused file C:\\Users (a protected place)"},
      {"_Files", "C:\\Users\\Someone", "refused file C:\\Users\\Someone (a protected place)"},
      {"_Files", "C:\\PROGRA~1", "refused file C:\\PROGRA~1 (holds a short (8.3) name, which may stand for a "
                                 "protected place)"},
      {"_Start", startPrograms, "refused Start-menu folder " + startPrograms + " (a protected place)"},
      {"_Reg", "HKLM", "refused whole registry key HKLM (a protected place)"},
      {"_Reg", "HKEY_CURRENT_USER\\Software", "refused whole registry key HKEY_CURRENT_USER\\Software (a protected place)"},
      {"_Reg", "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
       "refused whole registry key HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run (a protected place)"},
      {"_Reg", "HKLM\\Software\\Microsoft\\Windows",
       "refused whole registry key HKLM\\Software\\Microsoft\\Windows (a protected place)"},
      {"_Reg", "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
       "refused whole registry key HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run (a "
       "protected place)"},
      {"_Reg", "Software\\CorlogKeep", "refused whole registry key Software\\CorlogKeep (not a registry path "
                                       "starting with a root (HKEY_LOCAL_MACHINE, HKLM...))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    RemoveLogs();
    // Planted again for each case, because each run removes it. It proves that one refusal does
    // not stop the other items.
    File(In("plain.txt"));
    // Files and folders as one kind or the other: a folder is "2" in its section.
    const bool folder = std::string(c.kind) == "_Start" || std::string(c.kind) == "_Reg" ||
                        (c.item.find('\\') != std::string::npos && IsFolder(c.item));
    // Some places, such as a user's folder, may or may not exist on the machine at hand, so the
    // value follows what IsFolder found and not a fixed entry in the table.
    const std::string value = folder ? "2" : "1";
    const bool isFile = !folder && std::string(c.kind) == "_Files";
    if (isFile)
      WriteUlf({"[Install]", "App=", "", "[App_Files]", c.item + "=1", In("plain.txt") + "=1", ""});
    else
      WriteUlf({"[Install]", "App=", "", std::string("[App") + c.kind + "]", c.item + "=" + value, "",
                "[App_Files]", In("plain.txt") + "=1", ""});
    std::string line = c.line + "\n";
    // 13 is the length of "refused file ", trailing space included, so only the kind changes and
    // the path and reason stay.
    if (folder && std::string(c.kind) == "_Files") line.replace(0, 13, "refused directory ");
    // Files go before folders and registry keys; the refusal keeps that order.
    const std::string plain = "removed file " + In("plain.txt") + "\n";
    ToolResult result = Run({"uninstall", "App"});
    EXPECT_EQ(result.exitCode, 1);
    // The text summary has no column for refusals: the refused item is the "1 kept". The status is
    // 1 although the rest was removed.
    EXPECT_EQ(result.out, (isFile ? line + plain : plain + line) + "1 removed, 0 scheduled, 1 kept, 0 failed\n");
    // Status 0 means that an owner was found, so the refused item is still recorded.
    EXPECT_EQ(Run({"owner", c.item}).exitCode, 0);
    EXPECT_EQ(Installed("App").out, "yes\n");
  }
  EXPECT_TRUE(IsFolder(startPrograms));
  EXPECT_TRUE(Exists(In("x.txt")));
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Keep"));
  EXPECT_TRUE(testing_support::KeyExists(HKEY_CURRENT_USER, "Software\\CorlogKeep"));
}

// A brand's uninstall of a shared component takes the brand from those that
// installed it; the component and its items go with the last brand.
TEST_F(UninstallTest, ABrandsUninstallOfASharedComponentLeavesItToTheOtherBrand) {
  File(In("font.ttf"));
  // The component stands under the root once for each brand and names both in InstalledBy, while
  // its file is recorded once, without a brand.
  WriteUlf({"[Install]", "Fonts,Corvane_ZuzeDU=", "Fonts,ZEB_ZuzeDU=", "",
       "[Fonts_Special]", "Shared=1", "InstalledBy=Corvane_ZuzeDU,ZEB_ZuzeDU", "",
       "[Fonts_Files]", In("font.ttf") + "=1", ""});
  // The option takes the plain name Corvane, although the log holds it as Corvane_ZuzeDU.
  ToolResult corvane = Run({"uninstall", "Fonts", "--brand", "Corvane"});
  EXPECT_EQ(corvane.exitCode, 0) << corvane.err;
  // No item is even considered while another brand remains, so all counts are 0, and that is still
  // a success.
  EXPECT_EQ(corvane.out, "0 removed, 0 scheduled, 0 kept, 0 failed\n");
  EXPECT_TRUE(Exists(In("font.ttf")));
  EXPECT_EQ(Installed("Fonts").out, "yes\n");
  // The closing bracket right after ZEB is part of the check: no further brand may follow in the
  // list.
  EXPECT_NE(Shown().find("shared, installed by ZEB)"), std::string::npos) << Shown();

  ToolResult zeb = Run({"uninstall", "Fonts", "--brand", "ZEB"});
  EXPECT_EQ(zeb.exitCode, 0) << zeb.err;
  EXPECT_EQ(zeb.out, "removed file " + In("font.ttf") + "\n1 removed, 0 scheduled, 0 kept, 0 failed\n");
  EXPECT_FALSE(Exists(In("font.ttf")));
  EXPECT_EQ(Installed("Fonts").out, "no\n");
}

// A dry run says what would be done and changes nothing at all: not the
// machine, not the logs (the recording log is not even consolidated).
TEST_F(UninstallTest, ADryRunChangesNothingByteForByte) {
  File(In("a.dll"));
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, kAppKey, "Mode", "fast"));
  // A real run would lower this 2 to 1. The output has to speak of the 1, while the value must
  // still be 2 at the end.
  ASSERT_TRUE(Seed().Holds(HKEY_LOCAL_MACHINE, kSharedDlls, {RegistrySeed::Number(In("a.dll"), 2)}));
  File(In("b.txt"));
  WriteUlf({"[Install]", "App=", "", "[App_Files]", In("a.dll") + "=1", In("b.txt") + "=1", "C:\\=2", ""});
  // Recorded but not yet consolidated. The dry run must show this entry in its plan without
  // merging it into the other log.
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), CrLf({"[App_Reg]", "HKLM\\" + std::string(kAppKey) + "\\Mode=1", ""})));
  // Both logs are read before the run, so that they can be compared byte for byte afterwards.
  const std::string ulf = Ulf();
  const std::string usr = Usr();
  ToolResult result = Run({"uninstall", "App", "--dry-run"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "would keep file " + In("a.dll") + " (shared by 1 program)\n" + "would remove file " +
                            In("b.txt") + "\n" + "would remove registry entry HKLM\\" + kAppKey + "\\Mode\n" +
                            "would refuse directory C:\\ (a protected place)\n" +
                            "would be: 2 removed, 0 scheduled, 2 kept, 0 failed\n" + "dry run: nothing was changed\n");
  EXPECT_EQ(Ulf(), ulf);
  EXPECT_EQ(Usr(), usr);
  EXPECT_TRUE(Exists(In("a.dll")));
  EXPECT_TRUE(Exists(In("b.txt")));
  EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, kAppKey, "Mode"));
  DWORD type = 0;
  std::string count;
  ASSERT_TRUE(testing_support::GetRaw(HKEY_LOCAL_MACHINE, kSharedDlls, In("a.dll").c_str(), &type, &count));
  EXPECT_EQ(count, testing_support::Dword(2));
}

// Three items give three outcomes in one document: a.txt can go, odd.dll is a folder recorded as a
// file and fails, and rel.txt is no absolute path and is refused.
TEST_F(UninstallTest, JsonGivesOneObjectPerItem) {
  File(In("a.txt"));
  ASSERT_TRUE(MakeFolder(In("odd.dll")));
  WriteUlf({"[Install]", "App,Corvane_ZuzeDU=", "", "[App_Files,Corvane_ZuzeDU]", In("a.txt") + "=1",
       In("odd.dll") + "=1", "rel.txt=1", ""});
  // The dry run has to come first: it leaves log and files alone, whereas the real run takes a.txt
  // and its record away and would leave fewer items to list.
  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun);
    std::vector<std::string> args = {"uninstall", "App", "--json"};
    if (dryRun) args.push_back("--dry-run");
    ToolResult result = Run(args);
    EXPECT_EQ(result.exitCode, 1);
    const Json doc = Json::parse(result.out);
    EXPECT_EQ(doc["formatVersion"], 2);
    EXPECT_EQ(doc["component"], "App");
    // Null means that no --brand was given; an empty text is a filter of its own, as the end of
    // this test shows.
    EXPECT_TRUE(doc["brand"].is_null());
    EXPECT_EQ(doc["dryRun"], dryRun);
    EXPECT_EQ(doc["complete"], false);
    ASSERT_EQ(doc["items"].size(), 3u);
    const Json& refused = doc["items"][2];
    EXPECT_EQ(refused["kind"], "file");
    EXPECT_EQ(refused["item"], "rel.txt");
    EXPECT_EQ(refused["component"], "App");
    EXPECT_EQ(refused["brand"], "Corvane");
    // A dry run names the action as a plan ("refuse", "remove"), a real run as a result
    // ("refused", "removed").
    EXPECT_EQ(refused["action"], dryRun ? "refuse" : "refused");
    EXPECT_EQ(refused["reason"], "notAbsolute");
    EXPECT_TRUE(refused["error"].is_null());
    const Json& removed = doc["items"][0];
    EXPECT_EQ(removed["item"], In("a.txt"));
    EXPECT_EQ(removed["action"], dryRun ? "remove" : "removed");
    EXPECT_TRUE(removed["reason"].is_null());
    const Json& failed = doc["items"][1];
    // The dry run does not foresee the failure, which shows only when the delete is tried, so it
    // announces "remove" here.
    EXPECT_EQ(failed["action"], dryRun ? "remove" : "failed");
    if (!dryRun) {
      EXPECT_EQ(failed["error"], 5);
      EXPECT_EQ(failed["reason"], "error");
      EXPECT_EQ(failed["staysRecorded"], true);
    }
    // Unlike the text summary, the document counts refusals on their own. The failure is counted
    // in the real run only.
    EXPECT_EQ(doc["summary"]["refused"], 1);
    EXPECT_EQ(doc["summary"]["failed"], dryRun ? 0 : 1);
  }
  // The brand filter by name, "" for what was recorded without one, as every document gives it.
  WriteUlf({"[Install]", "App=", "", "[App_Files]", In("a.txt") + "=1", "", "[App_Files,OEM_ZuzeDU]",
            In("b.txt") + "=1", ""});
  // "Generic" is accepted as another name for the brand that the document gives as OEM. The real
  // run above removed a.txt, and b.txt was never made, yet neither absence makes the status
  // anything but 0.
  for (const char* brand : {"", "Generic"}) {
    const ToolResult result = Run({"uninstall", "App", "--json", "--dry-run", "--brand", brand});
    EXPECT_EQ(result.exitCode, 0) << brand << ": " << result.err;
    const Json doc = Json::parse(result.out, nullptr, false);
    EXPECT_EQ(doc["brand"], *brand == '\0' ? "" : "OEM") << brand;
    EXPECT_EQ(doc["qualifier"], *brand == '\0' ? "" : "OEM_ZuzeDU") << brand;
  }
}

TEST_F(UninstallTest, ExitStatusesFollowTheTable) {
  ToolResult nothing = Run({"uninstall", "Nobody"});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_EQ(nothing.err, "corlog: uninstall: the log holds nothing of \"Nobody\"; nothing was removed\n");
  // Install is the section of the root and no component, so naming it is a usage error and not a
  // "no".
  ToolResult root = Run({"uninstall", "Install"});
  EXPECT_EQ(root.exitCode, 2);
  EXPECT_EQ(Run({"uninstall"}).exitCode, 2);
  File(In("a.txt"));
  WriteUlf({"[Install]", "App=", "", "[App_Files]", In("a.txt") + "=1", ""});
  {
    // Held by the test's process while corlog runs as another one, so corlog waits its 3 seconds
    // and gives up. The block ends the hold before the next run.
    Mutex lock(kLockName);
    ASSERT_TRUE(lock.Wait(0));
    ToolResult locked = Run({"uninstall", "App"});
    EXPECT_EQ(locked.exitCode, 3);
    EXPECT_EQ(locked.out, "");
    EXPECT_EQ(locked.err, "corlog: uninstall: the log lock was not had within 3 seconds; nothing was removed\n");
    EXPECT_TRUE(Exists(In("a.txt")));
  }
  {
    // With the log itself in use corlog cannot read what App recorded, so it has to stop before it
    // touches a file.
    testing_support::HeldFile held(UlfPath(), testing_support::HeldFile::kInUse);
    ToolResult unreadable = Run({"uninstall", "App"});
    EXPECT_EQ(unreadable.exitCode, 4);
    EXPECT_EQ(unreadable.out, "");
    EXPECT_TRUE(Exists(In("a.txt")));
  }
  // The same command now succeeds, which shows that the two runs that gave up left both the file
  // and its record usable.
  EXPECT_EQ(Run({"uninstall", "App"}).exitCode, 0);
  EXPECT_FALSE(Exists(In("a.txt")));
}
