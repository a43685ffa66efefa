// corlog's texts in any language: arguments (UTF-8 here; the wide command
// line on Windows) reach the log in its ANSI code page, 1252, and come back
// as UTF-8 in text and JSON; a character the code page cannot hold is
// refused, never replaced.
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ToolTest.h"
#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

using Json = nlohmann::json;
using tool_testing::ToolResult;

namespace {

const char kCafe[] = "Caf\xC3\xA9 M\xC3\xBCller \xE2\x82\xAC";  // "Café Müller €" in UTF-8
const char kCafeAnsi[] = "Caf\xE9 M\xFCller \x80";             // the same in code page 1252
const char kFile[] = "C:\\Gr\xC3\xBC\xC3\x9F" "e\\\xE2\x82\xAC.txt";
const char kFileAnsi[] = "C:\\Gr\xFC\xDF" "e\\\x80.txt";

}  // namespace

class TextTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
#ifdef _WIN32
    if (GetACP() != 1252) GTEST_SKIP() << "needs code page 1252";
#endif
  }
};

TEST_F(TextTest, NonAsciiArgumentsAreStoredInTheAnsiCodePageAndShownBackAsTheUserWroteThem) {
  ASSERT_EQ(Run({"add", "Install", kCafe, "--type", "component"}).exitCode, 0);
  ASSERT_EQ(Run({"add-file", kCafe, kFile}).exitCode, 0);
  EXPECT_EQ(Usr(), CrLf({"[Install]", std::string(kCafeAnsi) + "=", "", std::string("[") + kCafeAnsi + "_Files]",
                         std::string(kFileAnsi) + "=1", ""}));

  ToolResult show = Run({"show"});
  EXPECT_EQ(show.exitCode, 0);
  EXPECT_NE(show.out.find(std::string("    - ") + kCafe + " (brands: none)\n"), std::string::npos) << show.out;
  EXPECT_NE(show.out.find(std::string("            ") + kFile + "\n"), std::string::npos) << show.out;

  Json json = Json::parse(Run({"show", "--json", kCafe}).out, nullptr, false);
  ASSERT_FALSE(json.is_discarded());
  EXPECT_EQ(json["component"], kCafe);
  EXPECT_EQ(json["tree"]["items"][0]["files"], Json::array({kFile}));
  Json list = Json::parse(Run({"list", "--json"}).out, nullptr, false);
  ASSERT_FALSE(list.is_discarded());
  EXPECT_EQ(list["components"][0]["name"], kCafe);

  // Found as the log compares: only A to Z change case.
  ToolResult owner = Run({"owner", "c:\\gr\xC3\xBC\xC3\x9F" "E\\\xE2\x82\xAC.TXT"});
  EXPECT_EQ(owner.exitCode, 0);
  EXPECT_EQ(owner.out, std::string(kCafe) + ": file " + kFile + "\n");
  EXPECT_EQ(Run({"owner", "C:\\GR\xC3\x9C\xC3\x9F" "E\\\xE2\x82\xAC.txt"}).exitCode, 1) << "\xC3\x9C is not \xC3\xBC";
  ToolResult installed = Run({"installed", "caf\xC3\xA9 m\xC3\xBCller \xE2\x82\xAC"});
  EXPECT_EQ(installed.out, "yes\n");
  installed = Run({"installed", "CAF\xC3\x89 M\xC3\x9CLLER \xE2\x82\xAC"});
  EXPECT_EQ(installed.out, "no\n");
  EXPECT_EQ(installed.exitCode, 1);
}

TEST_F(TextTest, ACharacterTheCodePageCannotHoldIsRefusedAndNothingIsRecorded) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each names the subcommand and the argument as its usage does, and what
  // was not done.
  const std::string cannot = ", which code page 1252 cannot hold; nothing was ";
  const Case cases[] = {
      {{"add-file", "P", "\xE6\x97\xA5\xE6\x9C\xAC.txt"}, "add-file: ITEM holds the character U+65E5" + cannot + "recorded"},
      {{"add", "Install", "\xCE\xA9mega", "--type", "component"},
       "add: ITEM holds the character U+03A9" + cannot + "recorded"},
      // No best fit: "a" for a-macron would name another file.
      {{"add-dir", "P", "C:\\\xC4\x81"}, "add-dir: ITEM holds the character U+0101" + cannot + "recorded"},
      // Beyond the first 65536 characters (a surrogate pair on Windows).
      {{"add-driver", "Laser \xF0\x9F\x98\x80", "--brand", "OEM"},
       "add-driver: NAME holds the character U+1F600" + cannot + "recorded"},
      {{"installed", "\xE6\x97\xA5"}, "installed: COMPONENT holds the character U+65E5" + cannot + "done"},
      // An option's value is named by the option; after "--" by its place.
      {{"add", "P", "C:\\x", "--type", "file", "--brand", "\xE6\x97\xA5"},
       "add: --brand holds the character U+65E5" + cannot + "recorded"},
      {{"add-file", "--", "\xE6\x97\xA5", "C:\\x"}, "add-file: COMPONENT holds the character U+65E5" + cannot + "recorded"},
      {{"owner", "C:\\a", "C:\\\xE6\x97\xA5"}, "owner: ITEM holds the character U+65E5" + cannot + "done"},
      {{"remove", "P", "--driver", "\xE6\x97\xA5"}, "remove: --driver holds the character U+65E5" + cannot + "done"},
      {{"--debug-log", "d.txt", "show", "\xE6\x97\xA5"}, "show: COMPONENT holds the character U+65E5" + cannot + "done"},
  };
  for (const Case& c : cases) {
    ToolResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, "corlog: " + c.message + "\n");
    EXPECT_FALSE(Exists(UsrPath())) << c.message;
    EXPECT_FALSE(Exists(UlfPath())) << c.message;
  }
}

TEST_F(TextTest, AWideLogGetsTheCharacterItselfNotItsBytes) {
  // "[Install]" and an empty line in UTF-16 little endian, with its mark.
  std::string wide = "\xFF\xFE";
  for (char c : std::string("[Install]\r\nA=\r\n\r\n")) wide += std::string(1, c) + '\0';
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), wide));
  ASSERT_EQ(Run({"add-file", "A", "new\xE2\x82\xAC"}).exitCode, 0);
  const std::string euro("\xAC\x20", 2);  // U+20AC
  const std::string log = Usr();
  EXPECT_EQ(log.compare(0, 2, "\xFF\xFE"), 0);
  EXPECT_NE(log.find(std::string("n\0e\0w\0", 6) + euro + std::string("=\0001\0", 4)), std::string::npos);
  ToolResult show = Run({"show", "A"});
  EXPECT_NE(show.out.find("new\xE2\x82\xAC\n"), std::string::npos) << show.out;
}

#ifndef _WIN32
TEST_F(TextTest, ThePlainCLocaleIsTakenAsUtf8) {
  ASSERT_EQ(Run({"add-file", kCafe, kFile}, {"LC_ALL=C", "LANG=C"}).exitCode, 0);
  EXPECT_EQ(Usr(), CrLf({std::string("[") + kCafeAnsi + "_Files]", std::string(kFileAnsi) + "=1", ""}));
  ToolResult show = Run({"show", kCafe}, {"LC_ALL=C", "LANG=C"});
  EXPECT_NE(show.out.find(std::string(kFile) + "\n"), std::string::npos) << show.out;
  ToolResult refused = Run({"add-file", "P", "\xE9"}, {"LC_ALL=C"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.err, "corlog: add-file: ITEM is not UTF-8 text (the locale's encoding); nothing was recorded\n");
}

// The machine folder and a host diagnostic file are paths of this system, in
// the locale's encoding: no text of the log, so they are taken as they are.
TEST_F(TextTest, TheToolsOwnHostPathsKeepTheLocalesEncoding) {
  const std::string host = standin::MapPath(ScratchDir());
  const std::string machine = host + "/machine caf\xC3\xA9 \xE6\x97\xA5";
  const std::string debug = host + "/debug \xE6\x97\xA5.txt";
  auto hostFile = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  ToolResult result = Run({"--machine", machine, "add-file", kCafe, "X"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(hostFile(machine + "/drive_c/Windows/system32/CorFiles.usr"),
            CrLf({std::string("[") + kCafeAnsi + "_Files]", "X=1", ""}));
  // A key with "=" cannot be stored; the library says so on its diagnostic stream.
  result = Run({"add-file", "C", "a=b", "--machine=" + machine, "--debug-log=" + debug});
  EXPECT_EQ(result.exitCode, 2) << result.err;  // refused, and said so on both streams
  EXPECT_EQ(hostFile(debug), "UninstallLog::AddItem: refused key that the log cannot hold: \"a=b\"\r\n");
}
#endif
