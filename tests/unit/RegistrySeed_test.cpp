// The tests' registry seed: under Wine every test of a program shares one
// registry, so what a seed leaves behind decides what the next test finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RegistryKeyTest.h"
#include "support/RegistrySeed.h"
#include "support/RegistryValues.h"
#include "winapi/WinApi.h"

namespace {

using testing_support::GetRaw;
using testing_support::KeyExists;
using testing_support::RegistrySeed;
using testing_support::SetRaw;

// Values are read back with GetRaw and not through the seed, so the checks see what the registry
// itself holds.
class RegistrySeedTest : public testing_support::RegistryKeyTest {
 protected:
  // The value as "type:bytes", or "none".
  std::string ValueAt(const std::string& sub, const char* name) const {
    DWORD type = 0;
    std::string bytes;
    // The type goes into the text so that equal bytes of another type do not compare equal: a
    // REG_SZ begins with "1:", a REG_EXPAND_SZ with "2:".
    if (!GetRaw(HKEY_LOCAL_MACHINE, Key(sub), name, &type, &bytes)) return "none";
    return std::to_string(type) + ":" + bytes;
  }
};

TEST_F(RegistrySeedTest, RestorePutsBackWhatTheSeedChangedAndNothingElse) {
  // The length of 4 takes in the terminating null of "old", as registry texts are stored. The type
  // differs from the REG_SZ that the seed writes over it, so putting back the bytes alone would
  // not pass.
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "Kept", REG_EXPAND_SZ, std::string("old", 4)));
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key(""), "Gone", REG_SZ, std::string("g", 2)));
  ASSERT_TRUE(testing_support::CreateKey(HKEY_LOCAL_MACHINE, Key("Empty")));
  const std::string kept = ValueAt("", "Kept");
  const std::string gone = ValueAt("", "Gone");

  RegistrySeed seed;
  ASSERT_TRUE(seed.Holds(HKEY_LOCAL_MACHINE, Key(""),
                         {RegistrySeed::Text("Kept", "new"), RegistrySeed::Number("Added", 7)}));
  // The deeper key comes first, so this call has to make New on the way and the next call finds it
  // there; Restore must still remove both.
  ASSERT_TRUE(seed.Holds(HKEY_LOCAL_MACHINE, Key("New\\Deeper"), {RegistrySeed::Text("x", "1")}));
  ASSERT_TRUE(seed.Holds(HKEY_LOCAL_MACHINE, Key("New"), {RegistrySeed::Text("y", "2")}));
  ASSERT_TRUE(seed.LacksValue(HKEY_LOCAL_MACHINE, Key(""), "Gone"));
  ASSERT_TRUE(seed.LacksValue(HKEY_LOCAL_MACHINE, Key("Missing"), "Never"));  // nothing to take away
  ASSERT_TRUE(seed.LacksKey(HKEY_LOCAL_MACHINE, Key("Empty")));
  ASSERT_TRUE(seed.HoldsText(HKEY_LOCAL_MACHINE, Key(""), "Null", nullptr));

  EXPECT_EQ(ValueAt("", "Kept"), std::to_string(REG_SZ) + ":" + std::string("new", 4));
  // 7 as a little-endian DWORD. The length is given because the constructor without one would stop
  // at the first null byte.
  EXPECT_EQ(ValueAt("", "Added"), std::to_string(REG_DWORD) + ":" + std::string("\x07\0\0\0", 4));
  EXPECT_EQ(ValueAt("New\\Deeper", "x"), std::to_string(REG_SZ) + ":" + std::string("1", 2));
  EXPECT_EQ(ValueAt("", "Gone"), "none");
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("Missing")));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("Empty")));

  seed.Restore();
  EXPECT_EQ(ValueAt("", "Kept"), kept);  // its type too
  EXPECT_EQ(ValueAt("", "Added"), "none");
  EXPECT_EQ(ValueAt("", "Gone"), gone);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("New")));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Key("Empty")));
  // The whole list is compared, so a subkey left over from New or Missing would show.
  EXPECT_EQ(testing_support::SubkeyNames(HKEY_LOCAL_MACHINE, Key("")), std::vector<std::string>{"Empty"});

  // The library may remove what was seeded before the seed goes: nothing left to undo is no fault.
  ASSERT_TRUE(seed.Holds(HKEY_LOCAL_MACHINE, Key("Again"), {RegistrySeed::Text("z", "3")}));
  ASSERT_TRUE(testing_support::DeleteKeyTree(HKEY_LOCAL_MACHINE, Key("Again")));
  seed.Restore();
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, Key("Again")));
}

TEST_F(RegistrySeedTest, AKeyWithSubkeysOrValuesIsNotRemoved) {
  ASSERT_TRUE(testing_support::CreateKey(HKEY_LOCAL_MACHINE, Key("Parent\\Child")));
  ASSERT_TRUE(SetRaw(HKEY_LOCAL_MACHINE, Key("Valued"), "v", REG_SZ, std::string("v", 2)));
  RegistrySeed seed;
  for (const char* sub : {"Parent", "Valued"}) {
    // The result is kept instead of asserted, since the refusal is what is expected and its
    // message is checked too. Parent is refused for its subkey, Valued for its value.
    const ::testing::AssertionResult removed = seed.LacksKey(HKEY_LOCAL_MACHINE, Key(sub));
    EXPECT_FALSE(removed) << sub;
    EXPECT_NE(std::string(removed.message()).find("only an empty key is removed"), std::string::npos)
        << removed.message();
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, Key(sub))) << sub;
  }
}

}  // namespace
