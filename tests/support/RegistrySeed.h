// The registry a test starts from: the keys it names hold the values it
// names (name, type, bytes), written through the platform calls as another
// program would have left them (the stand-in's registry natively, the real one
// under Wine), and all of it put back as it was when the test is done. Under
// Wine every test of a program runs on one machine, so what one test seeds
// must be gone before the next; natively the stand-in's machine goes with the
// test, so the undo must run before it does (MachineTest's TearDown does so
// for the seed it owns).
//
// Each change answers with an AssertionResult that names the call that
// failed, its error code and the key, so that a test writes
// ASSERT_TRUE(Seed().Holds(...)) and stops where its set-up did not
// happen. The library keeps the system it detected; every change makes it
// detect again, so a seeded release is seen.
#ifndef CORLOG_TESTS_SUPPORT_REGISTRYSEED_H
#define CORLOG_TESTS_SUPPORT_REGISTRYSEED_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "winapi/WinApi.h"

namespace testing_support {

class RegistrySeed {
 public:
  struct Value {
    std::string name;  // empty: the key's default value
    DWORD type;
    std::string bytes;  // as stored: a text's terminating NUL is one of them
  };
  // A REG_SZ value: the text and its terminating NUL.
  static Value Text(const std::string& name, const std::string& text);
  // A REG_DWORD value, low byte first.
  static Value Number(const std::string& name, uint32_t n);

  RegistrySeed() = default;
  RegistrySeed(const RegistrySeed&) = delete;
  RegistrySeed& operator=(const RegistrySeed&) = delete;
  ~RegistrySeed() { Restore(); }

  // The key exists, made with its missing parents, and holds the values, set
  // in this order (the order the registry enumerates them in); other values
  // it has stay.
  ::testing::AssertionResult Holds(HKEY root, const std::string& path, const std::vector<Value>& values = {});
  // The value holds the text; for a null text, the key holds no such value.
  ::testing::AssertionResult HoldsText(HKEY root, const std::string& path, const std::string& name,
                                       const char* text);
  // The key holds no value of the name (a missing key holds none).
  ::testing::AssertionResult LacksValue(HKEY root, const std::string& path, const std::string& name);
  // The key is not there. Only a key without subkeys and values is removed:
  // what the undo makes again is the empty key.
  ::testing::AssertionResult LacksKey(HKEY root, const std::string& path);

  // Puts back what the changes so far changed, newest first: values as they
  // were, keys made deleted with all below them, keys removed made again. A
  // step that fails fails the test. The seed may then be used again.
  void Restore();

 private:
  struct Undo {
    enum Kind { kValue, kMadeKey, kRemovedKey } kind;
    HKEY root;
    std::string path;
    std::string name;     // kValue
    bool existed;         // kValue: it had a value of that name before
    DWORD type;           // kValue, when it existed
    std::string bytes;    // kValue, when it existed
  };
  // What the value is now, for its undo.
  static Undo Saved(HKEY root, const std::string& path, const std::string& name);
  static bool Undone(const Undo& undo, std::string* failure);

  std::vector<Undo> undo_;
};

}  // namespace testing_support

#endif  // CORLOG_TESTS_SUPPORT_REGISTRYSEED_H
