// The registry accessor. Everything here runs on the stand-in and under
// Windows (there below a test key of HKLM\Software that each test removes
// again).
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
using testing_support::DeleteKeyTree;
using testing_support::Dword;
using testing_support::GetRaw;
using testing_support::KeyExists;
using testing_support::SetRaw;
using testing_support::SubkeyNames;

// A fresh machine (stand-in) or a scratch folder (Windows), a test key below
// HKLM\Software that is removed afterwards, and the diagnostic lines.
class RegistryTest : public testing_support::RegistryKeyTest {};

// ---------------------------------------------------------------------------
// Root names, local and remote

TEST_F(RegistryTest, RootNamesAreShortAndCaseInsensitive) {
  Registry registry;
  for (const char* name : {"HKLM", "hklm", "HkLm", "HKCU", "hkcu", "HKU", "HKCR", "hkcr", "HKCC"}) {
    EXPECT_NE(registry.getRootKey(name).Get(), nullptr) << name;
  }
  EXPECT_TRUE(Lines().empty());

  // The long name, the empty name, a trailing blank and a cut-off name are all refused, so only
  // the whole short name matches, without trimming.
  for (const char* name : {"HKEY_LOCAL_MACHINE", "", "HKLM ", "HKL"}) {
    EXPECT_EQ(registry.getRootKey(name).Get(), nullptr) << name;
    // Asks for the same root a second time through a public operation, which is why each bad name
    // appears twice in the expected lines.
    EXPECT_FALSE(registry.KeyExists(name, "Software")) << name;
  }
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "Registry::getRootKey: invalid root key HKEY_LOCAL_MACHINE",
                         "Registry::getRootKey: invalid root key HKEY_LOCAL_MACHINE",
                         "Registry::getRootKey: invalid root key ",
                         "Registry::getRootKey: invalid root key ",
                         "Registry::getRootKey: invalid root key HKLM ",
                         "Registry::getRootKey: invalid root key HKLM ",
                         "Registry::getRootKey: invalid root key HKL",
                         "Registry::getRootKey: invalid root key HKL",
                     }));
}

// A key handle is closed by its one owner, when the owner goes or lets go;
// views and moved-from handles close nothing.
TEST_F(RegistryTest, RegKeyClosesTheKeyItOwnsAndOnlyThat) {
  // Plain copies of the handle values, kept outside the block so that they can be tried again
  // after the owners are gone.
  HKEY raw = nullptr;
  HKEY classes = nullptr;
  {
    RegKey key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key("").c_str(), 0, KEY_READ, key.Receive()), ERROR_SUCCESS);
    raw = key.Get();
    ASSERT_NE(raw, nullptr);
    // Resetting the view must leave the key open. The query on the raw handle further down would
    // fail if the view had closed it.
    RegKey view = key.Borrow();
    view.Reset();
    RegKey moved = std::move(key);
    // After the move the source must be empty; otherwise both objects would close the same handle
    // at the end of the block.
    EXPECT_FALSE(key);
    EXPECT_EQ(moved.Get(), raw);
    DWORD subkeys = 0;
    EXPECT_EQ(RegQueryInfoKeyA(raw, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);

    // The classes root is opened for the caller, and closed with its handle.
    Registry registry;
    // The returned handle is a temporary and is closed at the end of this statement. The copied
    // value is therefore good only for the null check and for the close attempt after the block.
    classes = registry.getRootKey("HKCR").Get();
    EXPECT_NE(classes, nullptr);
    EXPECT_NE(registry.getRootKey("HKLM").Get(), nullptr);
    EXPECT_TRUE(registry.KeyExists("HKLM", Key("")));  // the kept root outlives its views
  }
#ifndef _WIN32
  // Only the stand-in can tell a closed handle safely.
  EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(classes), ERROR_INVALID_HANDLE);
#endif
}

TEST_F(RegistryTest, RootsReachTheirHives) {
  // The same path gets different text in each hive, so a root that led to the wrong hive would be
  // noticed. The length 5 counts the closing NUL of "hklm".
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "Where", REG_SZ, std::string("hklm", 5)));
  ASSERT_TRUE(SetRaw(HKEY_CURRENT_USER, Key(""), "Where", REG_SZ, std::string("hkcu", 5)));
  Registry registry;
  EXPECT_EQ(registry.ReadValueString("HKLM", Key(""), "Where"), "hklm");
  EXPECT_EQ(registry.ReadValueString("HKCU", Key(""), "Where"), "hkcu");
  EXPECT_TRUE(registry.KeyExists("HKU", ".Default"));
  // An empty path stands for the root itself, so this asks only whether the root opens.
  EXPECT_TRUE(registry.KeyExists("HKCC", ""));
  // The fixture's test key is below HKLM, so the copy made under HKCU has to be removed here.
  DeleteKeyTree(HKEY_CURRENT_USER, Key(""));
}

TEST_F(RegistryTest, ClassesRootIsTheMachineWideClassesKey) {
  // substr(9) cuts "Software\" (8 letters and the backslash) off the base path, leaving the test's
  // own name to put below Classes.
  const std::string classes = "Software\\Classes\\" + base_.substr(9);
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, classes, "Kind", REG_SZ, std::string("machine", 8)));
  Registry registry;
  EXPECT_EQ(registry.ReadValueString("HKCR", base_.substr(9), "Kind"), "machine");
  // The first check went from HKLM to HKCR, this one goes the other way. Together they show that
  // both names reach one key.
  EXPECT_TRUE(registry.WriteValue("HKCR", base_.substr(9), "Other", RegistryValue::String("x")));
  EXPECT_EQ(registry.ReadValueString("HKLM", classes, "Other"), "x");
  // Deleting through HKCR works on the same key (and closes its root each time).
  for (const char* sub : {"\\One", "\\Two\\Deep", "\\Three"})
    ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, classes + sub));
  // Also serves as the cleanup, since this key is outside the fixture's test key.
  registry.DeleteKey("HKCR", base_.substr(9));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, classes));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RegistryTest, AnEmptyComputerNameIsThisMachine) {
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "V", REG_SZ, std::string("local", 6)));
  Registry registry("");
  EXPECT_EQ(registry.ReadValueString("HKLM", Key(""), "V"), "local");
  EXPECT_NE(registry.getRootKey("HKCU").Get(), nullptr);
  // With an empty computer name even the remote lookup has to give a usable root, not an attempt
  // to reach another computer.
  EXPECT_NE(registry.getRemoteKey(HKEY_USERS).Get(), nullptr);
}

TEST_F(RegistryTest, AnUnreachableComputerFailsEveryRootWithOneLineEachTry) {
  // Five calls below need a root and each must try the connection anew, so five equal lines are
  // expected. A failure that was remembered would shorten the list, and a second try within one
  // call would lengthen it. Error 53 is the Windows code for a network path that was not found.
  Registry registry("CORLOG-NO-SUCH-PC");
  EXPECT_EQ(registry.getRemoteKey(HKEY_LOCAL_MACHINE).Get(), nullptr);
  EXPECT_FALSE(registry.KeyExists("HKLM", "Software"));
  EXPECT_EQ(registry.ReadValueString("HKU", ".Default", "x"), "");
  // The root is asked for again at the next use, and fails again.
  EXPECT_FALSE(registry.KeyExists("HKLM", "Software"));
  EXPECT_FALSE(registry.KeyExists("HKCR", ""));
  const std::string line = "Registry::getRemoteKey: could not access computer CORLOG-NO-SUCH-PC (error 53)";
  EXPECT_EQ(Lines(), (std::vector<std::string>{line, line, line, line, line}));
}

TEST_F(RegistryTest, UserAndConfigRootsAreNotAvailableRemotely) {
  // The computer cannot be reached, so a connection attempt would leave a line. The empty list at
  // the end shows that HKCU and HKCC are refused before one is made, for reading, writing, asking
  // and deleting alike.
  Registry registry("CORLOG-NO-SUCH-PC");
  EXPECT_EQ(registry.getRootKey("HKCU").Get(), nullptr);
  EXPECT_EQ(registry.getRootKey("hkcc").Get(), nullptr);
  RegistryValue value;
  EXPECT_FALSE(registry.ReadValue("HKCU", "Software", "x", value));
  EXPECT_FALSE(registry.WriteValue("HKCU", "Software", "x", RegistryValue::String("y")));
  EXPECT_FALSE(registry.KeyExists("HKCC", ""));
  EXPECT_FALSE(registry.DeleteEmptyKey("HKCU", "Software\\x", true));
  EXPECT_TRUE(Lines().empty());
}

// ---------------------------------------------------------------------------
// Reading

struct ReadCase {
  const char* label;
  DWORD registryType;
  std::string data;
  bool ok;
  // The expected RegistryValue type, which has its own numbering: a REG_DWORD reads as 1 and a
  // REG_MULTI_SZ as 5. It also decides which one of the next three fields is compared.
  int32_t type;
  uint32_t number;
  const char* text;
  std::vector<std::string> strings;
  // Numbers come out as signed decimals, so 0xFFFFFFFF is "-1" and 0x80000000 is "-2147483648". A
  // list of strings has no text form and gives an empty string.
  const char* asString;  // ReadValueString
};

TEST_F(RegistryTest, ReadValueByRegistryType) {
  // Lengths are given explicitly because the data holds NULs. Text ends at its first NUL, so the
  // six bytes of "ab", NUL, "cd", NUL read as "ab"; data without any NUL is taken to its end. A
  // list ends at its first empty string, which is why "a", "", "b" gives only "a", yet "a", "bc"
  // without closing NULs gives both.
  const std::vector<ReadCase> cases = {
      {"sz", REG_SZ, std::string("C:\\x", 5), true, 2, 0, "C:\\x", {}, "C:\\x"},
      {"sz-inner-nul", REG_SZ, std::string("ab\0cd\0", 6), true, 2, 0, "ab", {}, "ab"},
      {"sz-no-nul", REG_SZ, std::string("abc"), true, 2, 0, "abc", {}, "abc"},
      {"expand", REG_EXPAND_SZ, std::string("%TEMP%\\y", 9), true, 3, 0, "%TEMP%\\y", {}, "%TEMP%\\y"},
      {"dword", REG_DWORD, Dword(42), true, 1, 42, "", {}, "42"},
      {"dword-max", REG_DWORD, Dword(0xFFFFFFFFu), true, 1, 0xFFFFFFFFu, "", {}, "-1"},
      {"dword-high", REG_DWORD, Dword(0x80000000u), true, 1, 0x80000000u, "", {}, "-2147483648"},
      {"multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9), true, 5, 0, "", {"one", "two"}, ""},
      {"multi-stops-at-empty", REG_MULTI_SZ, std::string("a\0\0b\0\0", 6), true, 5, 0, "", {"a"}, ""},
      {"multi-empty-first", REG_MULTI_SZ, std::string("\0\0", 2), true, 5, 0, "", {}, ""},
      {"multi-unterminated", REG_MULTI_SZ, std::string("a\0bc", 4), true, 5, 0, "", {"a", "bc"}, ""},
  };
  Registry registry;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The label is also the value's name, so all rows live side by side in the one test key.
    ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), c.label, c.registryType, c.data));
    RegistryValue value;
    value.strings.push_back("left over");  // a reused record gets only the new parts
    EXPECT_EQ(registry.ReadValue("HKLM", Key(""), c.label, value), c.ok);
    EXPECT_EQ(value.type, c.type);
    // Only the member that belongs to the type is compared; the others carry no promise here.
    if (c.type == RegistryValue::TypeNumber) {
      EXPECT_EQ(value.number, c.number);
    }
    if (c.type == RegistryValue::TypeString || c.type == RegistryValue::TypeExpandString) {
      EXPECT_EQ(value.text, c.text);
    }
    if (c.type == RegistryValue::TypeMultiString) {
      EXPECT_EQ(std::vector<std::string>(value.strings.begin(), value.strings.end()), c.strings);
    }
    // Reads the same value again through the text shortcut, which has its own expected column.
    EXPECT_EQ(registry.ReadValueString("HKLM", Key(""), c.label), c.asString);
  }
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RegistryTest, UnsupportedTypesReadAsNothingWithOneLine) {
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "Bin", REG_BINARY, std::string("\x01\x02", 2)));
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "Q", REG_QWORD, std::string(8, '\x01')));
  Registry registry;
  // Starts as a string so that the failed read has something to reset. A caller that overlooks the
  // false result then finds no type instead of the old one.
  RegistryValue value = RegistryValue::String("before");
  EXPECT_FALSE(registry.ReadValue("HKLM", Key(""), "Bin", value));
  EXPECT_EQ(value.type, RegistryValue::TypeNone);
  // Puts a type back, or the second failure could pass merely because the first one had cleared
  // it.
  value.type = RegistryValue::TypeString;
  EXPECT_FALSE(registry.ReadValue("HKLM", Key(""), "Q", value));
  EXPECT_EQ(value.type, RegistryValue::TypeNone);
  // Asked for in lower case: the value is found all the same, and the line quotes the name as the
  // caller gave it, "bin", not as stored. This shortcut reports the unsupported type too.
  EXPECT_EQ(registry.ReadValueString("HKLM", Key(""), "bin"), "");
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "Registry::ReadValue: registry entry Bin had unsupported data type 3",
                         "Registry::ReadValue: registry entry Q had unsupported data type 11",
                         "Registry::ReadValue: registry entry bin had unsupported data type 3",
                     }));
}

TEST_F(RegistryTest, MissingOrEmptyValuesAndKeysReadAsFalseSilently) {
  // Zero bytes of data, without even a closing NUL. This differs from writing an empty string,
  // which stores one NUL byte.
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "Empty", REG_SZ, ""));
  Registry registry;
  RegistryValue value;
  EXPECT_FALSE(registry.ReadValue("HKLM", Key(""), "Missing", value));
  EXPECT_FALSE(registry.ReadValue("HKLM", Key(""), "Empty", value));
  EXPECT_FALSE(registry.ReadValue("HKLM", Key("NoSuchKey"), "x", value));
  EXPECT_FALSE(registry.ReadValue("HKLM", Key("No\\Such\\Path"), "x", value));
  // Checked after four failed reads, so neither a missing value, an empty one nor a missing key
  // may leave a type behind.
  EXPECT_EQ(value.type, RegistryValue::TypeNone);
  EXPECT_EQ(registry.ReadValueString("HKLM", Key(""), "Missing"), "");
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RegistryTest, DefaultValueAndNamesWithoutRegardToCase) {
  // An empty value name means the key's default value.
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key("Mixed"), "", REG_SZ, std::string("default", 8)));
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key("Mixed"), "ValueName", REG_SZ, std::string("v", 2)));
  Registry registry;
  // Root, key and value name are each given in another case than the stored one across these two
  // reads.
  EXPECT_EQ(registry.ReadValueString("hklm", Key("MIXED"), ""), "default");
  EXPECT_EQ(registry.ReadValueString("HKLM", base_ + "\\mixed", "VALUENAME"), "v");
}

TEST_F(RegistryTest, ShortDwordReadsOnlyItsBytes) {
  // A REG_DWORD may hold fewer than 4 bytes; the read takes what is there.
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "Short", REG_DWORD, std::string("\x34\x12", 2)));
  Registry registry;
  RegistryValue value;
  ASSERT_TRUE(registry.ReadValue("HKLM", Key(""), "Short", value));
  EXPECT_EQ(value.type, RegistryValue::TypeNumber);
  // The bytes come lowest first: 0x34 + 0x12 * 256 = 0x1234. The two bytes that are not stored
  // must count as zero, so the number may not keep anything from before.
  EXPECT_EQ(value.number, 0x1234u);
}

TEST_F(RegistryTest, LargeValuesReadWhole) {
  // 100000 bytes with the last one a NUL, so 99999 letters must come back. A fixed buffer of
  // ordinary size would cut this short.
  std::string big(100000, 'x');
  big[99999] = '\0';
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "Big", REG_SZ, big));
  Registry registry;
  EXPECT_EQ(registry.ReadValueString("HKLM", Key(""), "Big"), std::string(99999, 'x'));
}

// ---------------------------------------------------------------------------
// Writing

struct WriteCase {
  const char* label;
  RegistryValue value;
  DWORD registryType;
  std::string bytes;
};

// Fills the record by hand, for types given by number: 3 and 4 in the write table, and numbers
// that WriteValue has to refuse.
RegistryValue Typed(int32_t type, const char* text, uint32_t number = 0) {
  RegistryValue value;
  value.type = type;
  value.text = text;
  value.number = number;
  return value;
}

TEST_F(RegistryTest, WriteValueStoresTheBytesOfEachType) {
  // Strings are stored with their NUL, so the 10 characters of "C:\Printer" make 11 bytes. Numbers
  // are stored lowest byte first. Binary values are given as hex digits, two to a byte and in
  // either case; an odd last digit becomes the high half, so "ABC" gives AB C0 and "F" gives F0.
  const std::vector<WriteCase> cases = {
      {"number", RegistryValue::Number(0x12345678u), REG_DWORD, "\x78\x56\x34\x12"},
      {"number-max", RegistryValue::Number(0xFFFFFFFFu), REG_DWORD, "\xFF\xFF\xFF\xFF"},
      {"string", RegistryValue::String("C:\\Printer"), REG_SZ, std::string("C:\\Printer\0", 11)},
      {"string-empty", RegistryValue::String(""), REG_SZ, std::string(1, '\0')},
      {"expand", Typed(3, "%SystemRoot%\\x"), REG_EXPAND_SZ, std::string("%SystemRoot%\\x\0", 15)},
      {"binary", Typed(4, "0A1B"), REG_BINARY, "\x0A\x1B"},
      {"binary-odd", Typed(4, "ABC"), REG_BINARY, "\xAB\xC0"},
      {"binary-one", Typed(4, "F"), REG_BINARY, "\xF0"},
      {"binary-lower", Typed(4, "ff00"), REG_BINARY, std::string("\xFF\x00", 2)},
      {"binary-empty", Typed(4, ""), REG_BINARY, ""},
  };
  Registry registry;
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.label);
    // WriteValue does not create keys, so this relies on the fixture having made the test key
    // already.
    ASSERT_TRUE(registry.WriteValue("HKLM", Key(""), c.label, c.value));
    DWORD type = 0;
    std::string bytes;
    // Compared through the raw helper because ReadValue refuses binary data and would hide the
    // exact bytes and the closing NUL.
    ASSERT_TRUE(GetRaw(HKEY_LOCAL_MACHINE, Key(""), c.label, &type, &bytes));
    EXPECT_EQ(type, c.registryType);
    EXPECT_EQ(bytes, c.bytes);
  }
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RegistryTest, WrittenValuesReadBack) {
  Registry registry;
  ASSERT_TRUE(registry.WriteValue("HKLM", Key(""), "N", RegistryValue::Number(7)));
  ASSERT_TRUE(registry.WriteValue("HKLM", Key(""), "S", RegistryValue::String("text")));
  // Writing again replaces the value; a name differing only in case is the same value.
  ASSERT_TRUE(registry.WriteValue("HKLM", Key(""), "s", RegistryValue::String("new")));
  RegistryValue value;
  ASSERT_TRUE(registry.ReadValue("HKLM", Key(""), "N", value));
  EXPECT_EQ(value.type, RegistryValue::TypeNumber);
  EXPECT_EQ(value.number, 7u);
  EXPECT_EQ(registry.ReadValueString("HKLM", Key(""), "S"), "new");
  DWORD values = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Key("").c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  // Counts the values to show that "s" replaced "S". Had it been stored as a value of its own,
  // there would be three instead of two.
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(values, 2u);
}

TEST_F(RegistryTest, WriteRefusesMultiStringsAndUnknownTypes) {
  Registry registry;
  // A list of strings can be read but not written. Its line gives the type by name, while types
  // outside the known ones are reported by number.
  RegistryValue multi;
  multi.type = RegistryValue::TypeMultiString;
  multi.strings = {"a", "b"};
  EXPECT_FALSE(registry.WriteValue("HKLM", Key(""), "M", multi));
  EXPECT_FALSE(registry.WriteValue("HKLM", Key(""), "Z", Typed(0, "x")));
  EXPECT_FALSE(registry.WriteValue("HKLM", Key(""), "Z", Typed(9, "x")));
  EXPECT_FALSE(registry.WriteValue("HKLM", Key(""), "Z", Typed(-1, "x")));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "Registry::WriteValue: unsupported registry type Reg_Multi_String",
                         "Registry::WriteValue: unsupported registry type 0",
                         "Registry::WriteValue: unsupported registry type 9",
                         "Registry::WriteValue: unsupported registry type -1",
                     }));
  DWORD type;
  std::string bytes;
  // A refusal must come before anything is stored, so neither name may exist afterwards.
  EXPECT_FALSE(GetRaw(HKEY_LOCAL_MACHINE, Key(""), "M", &type, &bytes));
  EXPECT_FALSE(GetRaw(HKEY_LOCAL_MACHINE, Key(""), "Z", &type, &bytes));
}

TEST_F(RegistryTest, WriteBelowAMissingKeyFailsSilentlyAndCreatesNothing) {
  Registry registry;
  // Writing opens the key and does not create it. A missing key is an ordinary false without a
  // line, whether the last part or a part further up is missing.
  EXPECT_FALSE(registry.WriteValue("HKLM", Key("Missing"), "V", RegistryValue::String("x")));
  EXPECT_FALSE(registry.WriteValue("HKLM", Key("Missing\\Deeper"), "V", RegistryValue::Number(1)));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("Missing")));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RegistryTest, NamesAndDataSurviveAsGiven) {
  // Characters that a store could mistake for its own notation: a blank, "%41", "~" and a byte
  // above 127. If "%41" were decoded on the way, the name would come back with an "A".
  const std::string keyName = Key("Key with space %41 ~\xE4");
  // Unlike key names, value names may hold a backslash, so "a\b" must stay one name and not turn
  // into a path. The last name is a single blank, which must not be trimmed to the default value's
  // empty name.
  const std::vector<std::string> names = {"a\\b", "tab\there", "line\nbreak", "%25", "\xC4rger", " "};
  std::string allBytes;
  // One byte of each value from 0 to 255, so NULs, line ends and high bytes all have to pass
  // through the data unchanged.
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  for (const std::string& name : names)
    ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, keyName, name.c_str(), REG_BINARY, allBytes)) << name;
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, keyName, "text", REG_SZ, "\xE4%%\t\r\n" + std::string(1, '\0')));

  EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, Key("")), (std::vector<std::string>{"Key with space %41 ~\xE4"}));
  for (const std::string& name : names) {
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(GetRaw(HKEY_LOCAL_MACHINE, keyName, name.c_str(), &type, &bytes)) << name;
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(bytes, allBytes) << name;
  }
  Registry registry;
  // The text read ends at the NUL and keeps the percent signs, the tab and the line end in front
  // of it.
  EXPECT_EQ(registry.ReadValueString("HKLM", keyName, "TEXT"), "\xE4%%\t\r\n");
}

TEST_F(RegistryTest, OpenFailuresOtherThanAMissingKeyAreReported) {
  Registry registry;
  // A leading backslash makes the path invalid, which Windows reports as error 161. That is not
  // the same as a key that is missing, so each of the two calls leaves a line.
  EXPECT_FALSE(registry.KeyExists("HKLM", "\\Software"));
  EXPECT_FALSE(registry.WriteValue("HKLM", "\\Software", "x", RegistryValue::String("y")));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "Registry::openKey: could not open key \\Software (error code 161)",
                         "Registry::openKey: could not open key \\Software (error code 161)",
                     }));
}

// A value that keeps changing its size while it is read comes back whole, in
// one of its forms, and is never read beyond the buffer (the sanitizer build
// watches that).
CORLOG_CHILD_ROLE(RegistryFlipValue) {
  // args: key, value name, rounds
  const std::string shortText = "short";
  // Must match the text that the parent test compares with; only these two forms are ever written.
  const std::string longText(3000, 'L');
  int rounds = std::stoi(args.at(2));
  Registry registry;
  for (int i = 0; i < rounds; ++i) {
    // Even rounds write the long text and odd rounds the short one. The parent stores the short
    // text first, so every round changes the size.
    const std::string& text = (i % 2 == 0) ? longText : shortText;
    // A failed write ends the child with 1, which the parent sees as an exit code other than 0.
    if (!registry.WriteValue("HKLM", args.at(0), args.at(1), RegistryValue::String(text))) return 1;
  }
  return 0;
}

TEST_F(RegistryTest, ValuesThatChangeSizeWhileReadAreReadWhole) {
  Registry registry;
  // Has to exist before the child starts, because the parent's reads must succeed from the first
  // one on.
  ASSERT_TRUE(registry.WriteValue("HKLM", Key(""), "Flip", RegistryValue::String("short")));
  std::unique_ptr<ChildProcess> child = ChildProcess::Start("RegistryFlipValue", {Key(""), "Flip", "400"});
  ASSERT_TRUE(child != nullptr);
  const std::string longText(3000, 'L');
  int code = -1;
  int reads = 0;
  bool done = false;
  while (!done) {
    // Waits for 0 milliseconds, which only polls. The loop body still reads once more after the
    // child has ended, so at least one read takes place however fast the child is.
    done = child->Wait(0, &code);
    RegistryValue value;
    // The size can change between asking for it and fetching the data. Such a read must neither
    // fail nor return a mixture, so anything but one of the two whole texts ends the test.
    ASSERT_TRUE(registry.ReadValue("HKLM", Key(""), "Flip", value));
    ASSERT_TRUE(value.text == "short" || value.text == longText) << value.text.size();
    ++reads;
  }
  EXPECT_EQ(code, 0);
  EXPECT_GT(reads, 0);
  EXPECT_TRUE(Lines().empty());
}

// ---------------------------------------------------------------------------
// Existence and emptiness

TEST_F(RegistryTest, KeyExistsForKeysThatOpen) {
  // Creates A on the way to B. The two false cases below then differ in where the path breaks: at
  // its last part or at its first.
  ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key("A\\B")));
  Registry registry;
  EXPECT_TRUE(registry.KeyExists("HKLM", Key("")));
  EXPECT_TRUE(registry.KeyExists("HKLM", Key("a\\b")));
  EXPECT_FALSE(registry.KeyExists("HKLM", Key("A\\C")));
  EXPECT_FALSE(registry.KeyExists("HKLM", Key("C\\B")));
  EXPECT_TRUE(registry.KeyExists("HKLM", "Software\\Microsoft\\Windows NT\\CurrentVersion"));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RegistryTest, IsKeyEmptyAllowsOnlyTheDefaultValue) {
  struct Case {
    const char* name;
    std::vector<const char*> values;
    // True if the key also gets a subkey, which makes it not empty whatever its values are.
    bool subkey;
    bool empty;
  };
  // "DefaultOnly" and "OneNamed" both hold one value, yet only the first counts as empty. The
  // number of values alone cannot decide this; the single value's name has to be looked at as
  // well.
  const std::vector<Case> cases = {
      {"Nothing", {}, false, true},
      {"DefaultOnly", {""}, false, true},
      {"OneNamed", {"x"}, false, false},
      {"DefaultAndNamed", {"", "x"}, false, false},
      {"TwoNamed", {"x", "y"}, false, false},
      {"Subkey", {}, true, false},
      {"SubkeyAndDefault", {""}, true, false},
  };
  Registry registry;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The key is created by itself first, since a row without values and subkeys would otherwise
    // have no key to ask about.
    ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key(c.name)));
    for (const char* value : c.values)
      ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(c.name), value, REG_SZ, std::string("v", 2)));
    if (c.subkey) {
      ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key(c.name) + "\\Child"));
    }
    EXPECT_EQ(registry.IsKeyEmpty("HKLM", Key(c.name)), c.empty);
  }
  // A key that cannot be opened is not called empty, so a false result does not prove that the key
  // holds something.
  EXPECT_FALSE(registry.IsKeyEmpty("HKLM", Key("Missing")));
  // The key "Nothing" does exist and is empty under HKLM; here the unknown root alone makes the
  // answer false.
  EXPECT_FALSE(registry.IsKeyEmpty("NOPE", Key("Nothing")));
}

// ---------------------------------------------------------------------------
// Deleting

TEST_F(RegistryTest, DeleteEmptyKeyClimbsUntilAParentHoldsSomething) {
  // This value is what ends the climb. Without it the test key would be empty as well once A is
  // gone, and would be taken too.
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "Keep", REG_SZ, std::string("x", 2)));
  ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key("A\\B")));
  Registry registry;
  // B goes first, which leaves A empty, so A goes next. The test key still holds "Keep" and stays.
  // Stopping at a parent in use is the normal end, hence true and no line.
  EXPECT_TRUE(registry.DeleteEmptyKey("HKLM", Key("A\\B"), true));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("A")));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Key("")));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RegistryTest, DeleteEmptyKeyStopsAtASiblingOrWithoutClimbing) {
  ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key("A\\B\\C")));
  ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key("A\\Sibling")));
  ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key("X\\Y")));
  Registry registry;
  // C goes and then B, which is left empty. A still has "Sibling", so the climb ends there.
  EXPECT_TRUE(registry.DeleteEmptyKey("HKLM", Key("A\\B\\C"), true));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("A\\B")));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Key("A\\Sibling")));

  // Without climbing only the named key goes: X stays although it is empty now.
  EXPECT_TRUE(registry.DeleteEmptyKey("HKLM", Key("X\\Y"), false));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("X\\Y")));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Key("X")));
}

TEST_F(RegistryTest, DeleteEmptyKeyTakesAKeyWithOnlyItsDefaultValue) {
  // The default value does not count as content, so it is lost together with its key.
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key("D"), "", REG_SZ, std::string("d", 2)));
  Registry registry;
  EXPECT_TRUE(registry.DeleteEmptyKey("HKLM", Key("D"), false));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("D")));
}

TEST_F(RegistryTest, DeleteEmptyKeyLeavesKeysThatHoldSomething) {
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key("V"), "x", REG_SZ, std::string("x", 2)));
  ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key("P\\Q")));
  Registry registry;
  // V is kept for its named value and P for its subkey Q. A missing key and an empty path, which
  // would mean the root itself, are refused as well. The result tells whether the named key was
  // deleted, and none of these cases leaves a line.
  EXPECT_FALSE(registry.DeleteEmptyKey("HKLM", Key("V"), true));
  EXPECT_FALSE(registry.DeleteEmptyKey("HKLM", Key("P"), true));
  EXPECT_FALSE(registry.DeleteEmptyKey("HKLM", Key("Missing"), true));
  EXPECT_FALSE(registry.DeleteEmptyKey("HKLM", "", true));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Key("V")));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Key("P\\Q")));
  EXPECT_TRUE(Lines().empty());
}

// Adds a tree with both used and empty branches, so that cleaning and deleting can be compared on
// the same keys.
class RegistryTreeTest : public RegistryTest {
 protected:
  // T
  //   Leaf1 (value)
  //   E1\E2          (empty)
  //   M
  //     Leaf2 (value)
  //     E3          (empty, only its default value)
  void SetUp() override {
    // Must come first: the machine and the test key that Key() refers to are prepared there.
    RegistryTest::SetUp();
    ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key("T\\Leaf1"), "v", REG_SZ, std::string("1", 2)));
    ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key("T\\E1\\E2")));
    ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key("T\\M\\Leaf2"), "v", REG_DWORD, Dword(2)));
    ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key("T\\M\\E3"), "", REG_SZ, std::string("d", 2)));
  }
};

TEST_F(RegistryTreeTest, CleaningWithoutDeleteKeepsKeysWithValuesAndTheirParents) {
  Registry registry;
  // E2 goes and then E1, which is empty without it; E3 goes because its default value does not
  // count. M stays for Leaf2, and T stays for Leaf1 and M.
  registry.cleanHelper("HKLM", Key("T"), false);
  EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, Key("T")), (std::vector<std::string>{"Leaf1", "M"}));
  EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, Key("T\\M")), (std::vector<std::string>{"Leaf2"}));
  // The surviving leaf must keep its data too, not just its key.
  EXPECT_EQ(registry.ReadValueString("HKLM", Key("T\\M\\Leaf2"), "v"), "2");
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RegistryTreeTest, CleaningATreeWhoseLeavesHoldValuesDeletesNothing) {
  // Takes the two empty branches away beforehand, so each remaining leaf holds a value and
  // cleaning has nothing left to do.
  DeleteKeyTree(HKEY_LOCAL_MACHINE, Key("T\\E1"));
  DeleteKeyTree(HKEY_LOCAL_MACHINE, Key("T\\M\\E3"));
  Registry registry;
  registry.cleanHelper("HKLM", Key("T"), false);
  EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, Key("T")), (std::vector<std::string>{"Leaf1", "M"}));
  EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, Key("T\\M")), (std::vector<std::string>{"Leaf2"}));
}

TEST_F(RegistryTreeTest, CleaningAnEmptyTreeRemovesItWhole) {
  // Without the two leaves that hold values, only E1\E2 and M\E3 remain, and these empty out from
  // the bottom up until T itself can go.
  DeleteKeyTree(HKEY_LOCAL_MACHINE, Key("T\\Leaf1"));
  DeleteKeyTree(HKEY_LOCAL_MACHINE, Key("T\\M\\Leaf2"));
  Registry registry;
  registry.cleanHelper("HKLM", Key("T"), false);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("T")));
  // The test key held nothing but T and is empty now, yet it stays: cleaning works downwards from
  // the given key and does not climb to its parents.
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Key("")));
}

TEST_F(RegistryTreeTest, DeleteKeyRemovesTheWholeTree) {
  // A neighbour of T, to show that the deletion stays inside the named tree even though T's keys
  // hold values.
  ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key("Other")));
  Registry registry;
  registry.DeleteKey("HKLM", Key("T"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("T")));
  EXPECT_EQ(SubkeyNames(HKEY_LOCAL_MACHINE, Key("")), (std::vector<std::string>{"Other"}));
  EXPECT_TRUE(Lines().empty());
  // A missing key is nothing to do.
  registry.DeleteKey("HKLM", Key("T"));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RegistryTest, DeleteKeyVisitsEverySubkeyOfAWideTree) {
  // Deleting a subkey while listing by index moves the later ones down, so a loop that simply
  // counted up would skip some. Any child left over would keep "Wide" in place. Each child also
  // has a level of its own with a value in it.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key("Wide\\Child" + std::to_string(i) + "\\Deep"), "v", REG_SZ,
                       std::string("x", 2)));
  }
  // Much longer than the other names, so a name buffer sized for those would be too small for this
  // one.
  ASSERT_TRUE(CreateKey(HKEY_LOCAL_MACHINE, Key("Wide\\A-very-long-subkey-name-that-is-the-longest-of-all")));
  Registry registry;
  registry.DeleteKey("HKLM", Key("Wide"));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("Wide")));
  EXPECT_TRUE(Lines().empty());
}

TEST_F(RegistryTest, DeleteKeyOfAnEmptyPathLeavesTheRootAlone) {
  Registry registry;
  // An empty path would mean the whole root. Both deleting and cleaning must do nothing then, so a
  // key is looked up in each of the two roots afterwards.
  registry.DeleteKey("HKCU", "");
  registry.cleanHelper("HKLM", "", false);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Key("")));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software"));
}

// ---------------------------------------------------------------------------
// Only the stand-in lets a test take the classes key away.

#ifndef _WIN32

TEST_F(RegistryTest, ClassesRootWithoutItsKeyIsNoRoot) {
  ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes"), ERROR_SUCCESS);
  Registry registry;
  // HKCR is opened as the classes key below HKLM, so without that key there is no root to give.
  // The name itself is valid, hence no line about an invalid root key, and a missing key is not
  // reported either.
  EXPECT_EQ(registry.getRootKey("HKCR").Get(), nullptr);
  EXPECT_FALSE(registry.KeyExists("HKCR", ""));
  EXPECT_TRUE(Lines().empty());
}

#endif  // !_WIN32

}  // namespace
