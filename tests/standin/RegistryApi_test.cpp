// The registry calls as the library relies on them, and the registry that
// the processes of one machine share. The same cases run against the
// stand-in and against Windows (under Wine), so they hold the stand-in to the
// Windows behaviour; a last few check the stand-in's own machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/RegistryKeyTest.h"
#include "support/RegistryValues.h"
#include "system/Registry.h"
#include "winapi/WinApi.h"

#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

namespace {

using testing_support::ChildProcess;
using testing_support::CreateKey;
using testing_support::Dword;
using testing_support::KeyExists;
using testing_support::SetRaw;
using testing_support::SubkeyNames;

// Drives the registry calls directly and checks their return codes, in-out sizes and handle rules,
// then starts child processes to show that changes cross process borders. Paths come from Key(),
// and several tests open Key("") without creating it, so the fixture must have made that key
// beforehand. Each child role gets the full key path as its first argument, does its work and
// answers by exit code alone; the test then inspects the registry itself or sends another child to
// look. Handles are closed by hand in each test.
class RegistryApiTest : public testing_support::RegistryKeyTest {};

TEST_F(RegistryApiTest, QueryValueSizesAndShortBuffers) {
  // The length 6 takes in the terminating null of "hello". Registry string sizes count it, which
  // is why the sizes below are 6 and not 5.
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "S", REG_SZ, std::string("hello", 6)));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key("").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0;
  DWORD size = 0;
  // With no data buffer the call is a pure size query: it succeeds and reports the 6 bytes needed
  // instead of failing with ERROR_MORE_DATA.
  EXPECT_EQ(RegQueryValueExA(key, "S", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 6u);

  char buffer[16];
  // The filler makes an untouched byte recognisable. With a capacity of 3, buffer[3] is the first
  // byte the call may not touch.
  std::memset(buffer, '#', sizeof(buffer));
  // The size goes in as capacity and comes out as the size needed: 3 in, 6 out. It therefore has
  // to be set again before every call that passes a buffer.
  size = 3;
  EXPECT_EQ(RegQueryValueExA(key, "S", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(buffer[3], '#');  // nothing written past the buffer given

  size = sizeof(buffer);
  EXPECT_EQ(RegQueryValueExA(key, "S", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  EXPECT_STREQ(buffer, "hello");

  size = sizeof(buffer);
  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_FILE_NOT_FOUND);
  // The empty name stands for the key's default value, which nobody has set here. With all outputs
  // null the call only tests for existence.
  EXPECT_EQ(RegQueryValueExA(key, "", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryApiTest, OpenAndCreateKeys) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key("New").c_str(), 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  DWORD disposition = 0;
  // Neither New nor Deep exists yet, so this one call has to create both levels.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, Key("New\\Deep").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  RegCloseKey(key);
  // The path differs from the first one only in case, so it must reach the same key and report it
  // as opened. This handle stays open as the base for the relative opens below.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, Key("NEW\\deep").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

  // Relative to an open key; an empty subkey opens the key itself again.
  HKEY same = nullptr;
  ASSERT_EQ(RegOpenKeyExA(key, "", 0, KEY_READ, &same), ERROR_SUCCESS);
  EXPECT_NE(same, key);
  RegCloseKey(same);
  HKEY viaOpenKey = nullptr;
  // Unlike RegOpenKeyExA with an empty subkey, RegOpenKeyA with a null subkey hands back the very
  // handle it was given. It is closed once, through key; closing viaOpenKey too would close the
  // same handle twice.
  ASSERT_EQ(RegOpenKeyA(key, nullptr, &viaOpenKey), ERROR_SUCCESS);
  EXPECT_EQ(viaOpenKey, key);
  RegCloseKey(key);

  // Names keep their first spelling.
  EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, Key("")), (std::vector<std::string>{"New"}));
  // The second create spelled these names NEW and deep, and this lookup says new, yet the listing
  // still shows the spelling of the first create.
  EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, Key("new")), (std::vector<std::string>{"Deep"}));
}

TEST_F(RegistryApiTest, DeleteKeyRefusesKeysWithSubkeys) {
  // Creating the child path brings the parent P into being as well, which gives the test a key
  // with a subkey.
  ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key("P\\C")));
  HKEY base = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key("").c_str(), 0, KEY_ALL_ACCESS, &base), ERROR_SUCCESS);
  // P still holds C, so it is refused. Keys have to be deleted from the leaves up: once C is gone,
  // the same call on P succeeds.
  EXPECT_EQ(RegDeleteKeyA(base, "P"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(base, "Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(base, "p\\c"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(base, "P"), ERROR_SUCCESS);
  EXPECT_TRUE(SubkeyNames(HKEY_LOCAL_MACHINE, Key("")).empty());
  RegCloseKey(base);
}

TEST_F(RegistryApiTest, HandlesOfDeletedKeysFail) {
  ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key("Gone")));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key("Gone").c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // The delete succeeds although a handle to the key is still open. That handle stays valid as a
  // handle, but the calls on its contents below answer ERROR_KEY_DELETED.
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, Key("Gone").c_str()), ERROR_SUCCESS);
  // Even a new key of the same name is another key.
  ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key("Gone")));
  const BYTE data[] = {'x', 0};
  EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, data, 2), ERROR_KEY_DELETED);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  DWORD subkeys = 0;
  EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_KEY_DELETED);
  // A handle must be closed even when its key is gone, and closing it still succeeds.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryApiTest, ReadOnlyHandlesCannotWrite) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key("").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  const BYTE data[] = {'x', 0};
  // The refusal comes from the rights asked for at opening: KEY_READ does not include setting
  // values, whatever the user may otherwise do to the key.
  EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, data, 2), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
}

TEST_F(RegistryApiTest, EnumerationByIndex) {
  // Created out of order and in mixed case on purpose. The indexes used below rely on sorting
  // without regard to case: Alpha is 0, beta 1, gamma_long_name 2.
  for (const char* name : {"beta", "Alpha", "gamma_long_name"})
    ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key(name)));
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "First", REG_SZ, std::string("1", 2)));
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "Second", REG_DWORD, Dword(2)));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key("").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);

  EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, Key("")),
            (std::vector<std::string>{"Alpha", "beta", "gamma_long_name"}));
  char name[64];
  DWORD size = 5;  // "gamma_long_name" does not fit
  EXPECT_EQ(RegEnumKeyExA(key, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // On input the size is the room in characters including the terminator; on success it comes back
  // without it, so gamma_long_name gives 15. It is reset before each call because the call
  // overwrites it.
  size = sizeof(name);
  EXPECT_EQ(RegEnumKeyExA(key, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(size, 15u);
  size = sizeof(name);
  EXPECT_EQ(RegEnumKeyExA(key, 3, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  DWORD type = 0;
  BYTE data[8];
  DWORD dataSize = sizeof(data);
  size = sizeof(name);
  // Values are expected in the order they were set, so index 0 is First. Its data is "1" with its
  // null, 2 bytes.
  ASSERT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, &type, data, &dataSize), ERROR_SUCCESS);
  EXPECT_STREQ(name, "First");
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(dataSize, 2u);
  size = sizeof(name);
  // Name and data have separate capacities, and either one being short gives ERROR_MORE_DATA. Here
  // the data is short: the number needs 4 bytes and 2 are offered.
  dataSize = 2;
  EXPECT_EQ(RegEnumValueA(key, 1, name, &size, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
  // Now the name is short: Second needs 7 characters with its null and 3 are offered, while the
  // data would fit.
  size = 3;
  dataSize = sizeof(data);
  EXPECT_EQ(RegEnumValueA(key, 1, name, &size, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
  size = sizeof(name);
  EXPECT_EQ(RegEnumValueA(key, 2, name, &size, nullptr, &type, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  DWORD subkeys = 0, longestKey = 0, values = 0, longestName = 0, longestData = 0;
  // The lengths are maxima over all entries, and names are counted without their null: 15 for
  // gamma_long_name, 6 for Second. The longest data is the 4-byte number, against 2 bytes for
  // First. A caller sizing a name buffer from these has to add one.
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &longestKey, nullptr, &values,
                             &longestName, &longestData, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
  EXPECT_EQ(longestKey, 15u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(longestName, 6u);
  EXPECT_EQ(longestData, 4u);
  RegCloseKey(key);
}

TEST_F(RegistryApiTest, DeleteValue) {
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "Doomed", REG_SZ, std::string("x", 2)));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key("").c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "DOOMED"), ERROR_SUCCESS);
  // The original spelling now fails too, which shows that DOOMED removed this value.
  EXPECT_EQ(RegDeleteValueA(key, "Doomed"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryApiTest, ConnectRegistry) {
  HKEY root = nullptr;
  // A null machine name and an empty one both mean the local machine. The root returned is then
  // used in place of the predefined one to find a key known to exist.
  ASSERT_EQ(RegConnectRegistryA(nullptr, HKEY_LOCAL_MACHINE, &root), ERROR_SUCCESS);
  EXPECT_TRUE(KeyExists(root, Key("")));
  RegCloseKey(root);
  ASSERT_EQ(RegConnectRegistryA("", HKEY_USERS, &root), ERROR_SUCCESS);
  EXPECT_TRUE(KeyExists(root, ".Default"));
  RegCloseKey(root);
  EXPECT_EQ(RegConnectRegistryA("\\\\CORLOG-NO-SUCH-PC", HKEY_LOCAL_MACHINE, &root), ERROR_BAD_NETPATH);
}

// ---------------------------------------------------------------------------
// Several processes share one registry.

class RegistryStoreTest : public testing_support::RegistryKeyTest {};

// Exit codes: 2 when the key cannot be created, 1 when the write fails, 0 when done. Arguments are
// read with at(), so a missing one throws instead of being read out of bounds.
CORLOG_CHILD_ROLE(RegistryWriteValue) {
  // args: key, value name, text
  Registry registry;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, args.at(0).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 2;
  // The handle served only to make sure the key exists; WriteValue takes the root name and path
  // instead.
  RegCloseKey(key);
  return registry.WriteValue("HKLM", args.at(0), args.at(1), RegistryValue::String(args.at(2))) ? 0 : 1;
}

// The comparison happens in the child, so the test learns only match (0) or no match (1) and not
// the text that was read.
CORLOG_CHILD_ROLE(RegistryExpectValue) {
  // args: key, value name, expected text
  Registry registry;
  return registry.ReadValueString("HKLM", args.at(0), args.at(1)) == args.at(2) ? 0 : 1;
}

CORLOG_CHILD_ROLE(RegistryWriteMany) {
  // args: key, prefix, count: one subkey and one value each
  int count = std::stoi(args.at(2));
  // Names are prefix plus index, such as a0 to a24 for prefix a and count 25, so children with
  // different prefixes never write the same entry.
  for (int i = 0; i < count; ++i) {
    std::string name = args.at(1) + std::to_string(i);
    HKEY key = nullptr;
    // Creating the subkey also creates the shared parent if it is missing, so the parent exists by
    // the time the value is written into it. Children started together race for that creation as
    // well.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (args.at(0) + "\\" + name).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return 2;
    RegCloseKey(key);
    Registry registry;
    if (!registry.WriteValue("HKLM", args.at(0), name, RegistryValue::Number(i))) return 1;
  }
  return 0;
}

// Runs one role to its end and returns its exit code. Failures of the run itself are negative,
// apart from the codes the roles return: -1 when the child did not start, -2 when it was still
// running after 60 seconds and was killed.
int RunChild(const std::string& role, const std::vector<std::string>& args) {
  std::unique_ptr<ChildProcess> child = ChildProcess::Start(role, args);
  if (!child) return -1;
  int code = -1;
  if (!child->Wait(60000, &code)) {
    child->Kill();
    return -2;
  }
  return code;
}

TEST_F(RegistryStoreTest, ChangesOfOneProcessAreSeenByAnother) {
  // The child creates the Shared key; the write from this process and the open further down build
  // on it.
  EXPECT_EQ(RunChild("RegistryWriteValue", {Key("Shared"), "FromChild", "child text"}), 0);
  Registry registry;
  EXPECT_EQ(registry.ReadValueString("HKLM", Key("Shared"), "FromChild"), "child text");

  ASSERT_TRUE(registry.WriteValue("HKLM", Key("Shared"), "FromParent", RegistryValue::String("parent")));
  EXPECT_EQ(RunChild("RegistryExpectValue", {Key("Shared"), "FromParent", "parent"}), 0);

  // An open handle of this process sees what another process wrote after it was opened.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key("Shared").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RunChild("RegistryWriteValue", {Key("Shared"), "Later", "seen"}), 0);
  char buffer[16] = {};
  DWORD size = sizeof(buffer);
  EXPECT_EQ(RegQueryValueExA(key, "Later", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "seen");
  RegCloseKey(key);
}

TEST_F(RegistryStoreTest, ConcurrentWritersLoseNoChange) {
  const int kPerChild = 25;
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (const char* prefix : {"a", "b", "c"}) {
    // All three children are started before any is waited for, so that their writes overlap.
    // RunChild would wait for each in turn and leave nothing concurrent.
    children.push_back(ChildProcess::Start("RegistryWriteMany", {Key("Busy"), prefix, std::to_string(kPerChild)}));
    ASSERT_TRUE(children.back() != nullptr);
  }
  for (auto& child : children) {
    int code = -1;
    ASSERT_TRUE(child->Wait(120000, &code));
    EXPECT_EQ(code, 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key("Busy").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD subkeys = 0, values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Three children with 25 rounds each must leave 75 subkeys and 75 values. As no two names
  // collide, an update lost between processes shows up as a lower count.
  EXPECT_EQ(subkeys, 3u * kPerChild);
  EXPECT_EQ(values, 3u * kPerChild);
}

// ---------------------------------------------------------------------------
// The stand-in's own machine.

#ifndef _WIN32

TEST_F(RegistryStoreTest, NewMachineIsA64BitWindows10) {
  Registry registry;
  const char kNt[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  const char kWin[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  // Windows has kept this value at 6.3 since 8.1, so 6.3 is the right answer for Windows 10 too.
  EXPECT_EQ(registry.ReadValueString("HKLM", kNt, "CurrentVersion"), "6.3");
  EXPECT_NE(registry.ReadValueString("HKLM", kNt, "ProductName"), "");
  // VersionNumber belongs to the Windows 9x line, so on this machine it must read as empty.
  EXPECT_EQ(registry.ReadValueString("HKLM", kWin, "VersionNumber"), "");
  // Wow6432Node exists only on 64-bit Windows, which makes it the mark of the 64-bit machine.
  EXPECT_TRUE(registry.KeyExists("HKLM", "Software\\Wow6432Node"));
  EXPECT_EQ(registry.ReadValueString("HKLM", kWin, "ProgramFilesDir"), "C:\\Program Files");
  EXPECT_EQ(registry.ReadValueString("HKLM", kWin, "CommonFilesDir"), "C:\\Program Files\\Common Files");
  EXPECT_TRUE(registry.KeyExists("HKLM", std::string(kWin) + "\\RunOnce"));
  const std::string shell = std::string(kWin) + "\\Explorer\\Shell Folders";
  EXPECT_EQ(registry.ReadValueString("HKLM", shell, "Common Desktop"), "C:\\Users\\Public\\Desktop");
  EXPECT_EQ(registry.ReadValueString("HKLM", shell, "Common Programs"),
            "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
  EXPECT_EQ(registry.ReadValueString("HKLM", shell, "Common AppData"), "C:\\ProgramData");
  EXPECT_EQ(registry.ReadValueString("HKCU", shell, "Desktop"), "C:\\Users\\Setup\\Desktop");
  EXPECT_EQ(registry.ReadValueString("HKCU", shell, "Programs"),
            "C:\\Users\\Setup\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs");
  EXPECT_EQ(registry.ReadValueString("HKCU", shell, "SendTo"),
            "C:\\Users\\Setup\\AppData\\Roaming\\Microsoft\\Windows\\SendTo");
  // The default user's folders are checked only for being present, not for a particular path.
  EXPECT_NE(registry.ReadValueString("HKU", ".Default\\" + shell, "Desktop"), "");
  EXPECT_NE(registry.ReadValueString("HKU", ".Default\\" + shell, "Programs"), "");
  // An empty path asks about the root itself.
  EXPECT_TRUE(registry.KeyExists("HKCR", ""));
}

TEST_F(RegistryStoreTest, MachinesHaveSeparateRegistries) {
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "Here", REG_SZ, std::string("1", 2)));
  // Kept so that the test can return to its own machine after visiting the other one.
  const std::string first = standin::MachineRoot();
  // A writable array, because mkdtemp replaces the X characters in place; the same array then
  // holds the real folder name.
  char pattern[] = "/tmp/corlog-test-other-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  standin::SetMachineRoot(pattern);
  // The base key was made under the first root, so a machine on an empty folder must not have it.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("")));
  // Switching back comes before the folder is removed, so the current machine is never one whose
  // files are gone, and whatever runs after the test works on the first machine again.
  standin::SetMachineRoot(first);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Key("")));
  std::system((std::string("rm -rf ") + pattern).c_str());
}

TEST_F(RegistryApiTest, StandInRefusesBadPathsAndHandles) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "\\Software", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  // A made-up number that no open call returned; closing it and opening through it must both fail.
  EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x12345))), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x12345)), "x", 0, KEY_READ, &key),
            ERROR_INVALID_HANDLE);
  // An empty subkey would name the root itself, which may not be deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegConnectRegistryA("localhost", HKEY_LOCAL_MACHINE, &key), ERROR_SUCCESS);
  EXPECT_EQ(key, HKEY_LOCAL_MACHINE);
}

#endif  // !_WIN32

}  // namespace
