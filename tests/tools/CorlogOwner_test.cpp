// corlog owner as a support engineer asks it: any spelling of a path or of a
// registry root finds the item as it was recorded, --match finds items by
// pattern, --json answers in fields, -q by the exit status alone; the log's
// bytes stay as they were.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "ToolTest.h"

using Json = nlohmann::json;
using tool_testing::ToolResult;

namespace {

// The answers expected from owner, each giving the item in the spelling SetUp recorded, whatever
// spelling the query used. That is why kFolder ends in a separator and kEntry and kKey name their
// roots differently. The brand stands in parentheses only where the item was recorded under one.
const char kStudio[] = "Studio (brand TARN): file C:\\Program Files\\Fennel\\studio.exe\n";
const char kFolder[] = "Core: directory C:\\Program Files\\Fennel\\\n";
const char kEntry[] = "Core: registry entry HKEY_LOCAL_MACHINE\\Software\\Fennel\\Core\n";
const char kKey[] = "Core: whole registry key HKCU\\Software\\Fennel\n";
const char kShare[] = "Core: file \\\\server\\share\\f.txt\n";

}  // namespace

// SetUp records one fixed log and TearDown compares its bytes, so each test in this class also
// proves that its owner calls wrote nothing. A test that records something itself would fail in
// TearDown.
class OwnerTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    // Recorded in the spellings setups use: a trailing separator, both root names.
    const std::vector<std::vector<std::string>> records = {
        {"add", "Install", "Studio", "--type", "component", "--brand", "TARN"},
        {"add", "Studio", "C:\\Program Files\\Fennel\\studio.exe", "--type", "file", "--brand", "TARN"},
        {"add-dir", "Core", "C:\\Program Files\\Fennel\\"},
        {"add-reg", "Core", "HKEY_LOCAL_MACHINE\\Software\\Fennel\\Core"},
        {"add-key", "Core", "HKCU\\Software\\Fennel"},
        {"add-file", "Core", "\\\\server\\share\\f.txt"},
    };
    // A failed ASSERT here leaves SetUp, and GoogleTest then skips the test body but still runs
    // TearDown. The order of the records matters too: the --match cases expect Studio's item
    // before those of Core.
    for (const std::vector<std::string>& args : records) ASSERT_EQ(Run(args).exitCode, 0) << args[2];
    // The recordings so far lie in the recording log. This query merges them into the consolidated
    // log and removes the recording log; without it the snapshot below would miss them and the
    // check for UsrPath() in TearDown would fail.
    ASSERT_EQ(Run({"installed", "Studio"}).exitCode, 0);  // consolidated: the log to compare with
    log_ = Ulf();
  }
  void TearDown() override {
    // Both checks come before the base TearDown, so they see the files just as the test body left
    // them.
    EXPECT_EQ(Ulf(), log_) << "owner changed the log";
    EXPECT_FALSE(Exists(UsrPath()));
    ToolTest::TearDown();
  }
  std::string log_;
};

TEST_F(OwnerTest, AnySpellingOfAPathOrARegistryRootFindsTheItemAsRecorded) {
  struct Case {
    const char* item;
    std::string out;  // empty: nobody recorded it (status 1)
  };
  // Case, the direction of slashes, doubled separators and a trailing one do not count:
  // "c:\program files\\fennel\STUDIO.EXE\" still finds studio.exe. The two separators that open a
  // share name do count, so "//server/share/f.txt" is found and "\server\share\f.txt" is not.
  const Case cases[] = {
      {"C:\\Program Files\\Fennel\\studio.exe", kStudio},
      {"C:/Program Files/Fennel/studio.exe", kStudio},
      {"c:\\program files\\\\fennel\\STUDIO.EXE\\", kStudio},
      {"C:\\Program Files/Fennel//studio.exe", kStudio},
      {"C:\\Program Files\\Fennel", kFolder},
      {"C:/Program Files/Fennel///", kFolder},
      {"hklm\\software\\fennel\\core", kEntry},
      {"HKLM/Software/Fennel/Core/", kEntry},
      {"HKEY_CURRENT_USER\\Software\\Fennel", kKey},
      {"hkcu\\software\\fennel", kKey},
      {"//server/share/f.txt", kShare},
      // Still the whole item: no prefix, no other root, no lone "\" for "\\".
      {"C:\\Program Files\\Fennel\\studio", ""},
      {"C:\\Program Files", ""},
      {"HKEY_LOCAL_MACHINE\\Software\\Fennel", ""},
      {"HKCR\\Software\\Fennel", ""},
      {"\\server\\share\\f.txt", ""},
  };
  for (const Case& c : cases) {
    ToolResult result = Run({"owner", c.item});
    EXPECT_EQ(result.out, c.out) << c.item;
    EXPECT_EQ(result.exitCode, c.out.empty() ? 1 : 0) << c.item;
    // The message quotes the query as it was typed, not in a normalised spelling.
    EXPECT_EQ(result.err, c.out.empty() ? "corlog: owner: no component recorded \"" + std::string(c.item) + "\"\n"
                                        : std::string())
        << c.item;
  }
}

TEST_F(OwnerTest, MatchFindsEveryRecordedItemThatThePatternMatches) {
  struct Case {
    std::vector<std::string> patterns;
    std::string out;  // in the order of the log
    int status;
  };
  const Case cases[] = {
      {{"studio.exe"}, kStudio, 0},  // without "*" or "?": every item that holds it
      {{"fennel"}, std::string(kStudio) + kFolder + kEntry + kKey, 0},
      {{"*.EXE"}, kStudio, 0},
      {{"c:/program files/*"}, std::string(kStudio) + kFolder, 0},
      {{"?:\\program files\\fennel"}, kFolder, 0},
      {{"C:\\Program Files\\Fennel\\studio.ex?"}, kStudio, 0},
      {{"hklm\\*"}, kEntry, 0},
      {{"HKEY_CURRENT_USER/*"}, kKey, 0},
      {{"\\\\*\\f.txt"}, kShare, 0},
      {{"*.dll"}, "", 1},
      {{"?:\\program files"}, "", 1},  // "?" is one character, the pattern the whole item
      {{"*.exe", "*.dll"}, kStudio, 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"owner"};
    // Each pattern needs a --match of its own.
    for (const std::string& pattern : c.patterns) {
      args.push_back("--match");
      args.push_back(pattern);
    }
    ToolResult result = Run(args);
    EXPECT_EQ(result.out, c.out) << c.patterns[0];
    EXPECT_EQ(result.exitCode, c.status) << c.patterns[0];
    // The message is expected for the last pattern alone, so a case with status 1 must put its one
    // failing pattern last.
    if (c.status == 1)
      EXPECT_EQ(result.err, "corlog: owner: no recorded item matches \"" + c.patterns.back() + "\"\n");
    else
      EXPECT_EQ(result.err, "") << c.patterns[0];
  }
  // Items and patterns together, each answered.
  ToolResult both = Run({"owner", "hklm\\software\\fennel\\core", "--match", "*.exe"});
  // The answers follow the queries, not the log: Core's entry is printed first because it was
  // asked first, though Studio stands earlier in the log.
  EXPECT_EQ(both.out, std::string(kEntry) + kStudio);
  EXPECT_EQ(both.exitCode, 0);
}

TEST_F(OwnerTest, JsonGivesEachQueryWithItsOwnersInFields) {
  ToolResult result = Run({"owner", "--json", "c:/program files/fennel/studio.exe", "C:\\nothing.txt",
                           "--match", "hk*\\software\\fennel*"});
  EXPECT_EQ(result.exitCode, 1);  // one item found nothing
  // With false as the third argument the parser throws nothing and returns a discarded value for
  // malformed text, which the next line catches before a field is looked up.
  Json doc = Json::parse(result.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << result.out;
  // This is checked on the raw text because the parsed object keeps neither the order of the
  // members nor the indentation.
  EXPECT_EQ(result.out.rfind("{\n  \"formatVersion\": 2,\n", 0), 0u) << result.out;
  EXPECT_EQ(doc["formatVersion"], 2);
  EXPECT_EQ(doc["command"], "owner");
  ASSERT_EQ(doc["items"].size(), 3u);
  const Json studio = doc["items"][0];
  EXPECT_EQ(studio["query"], "c:/program files/fennel/studio.exe");
  EXPECT_EQ(studio["match"], false);
  EXPECT_EQ(studio["found"], true);
  ASSERT_EQ(studio["owners"].size(), 1u);
  // Comparing the whole object makes an extra field fail as well as a missing or changed one. The
  // qualifier is the brand as it stands in a section name, with its suffix.
  EXPECT_EQ(studio["owners"][0], Json({{"component", "Studio"},
                                       {"brand", "TARN"},
                                       {"qualifier", "TARN_ZuzeDU"},
                                       {"kind", "files"},
                                       {"type", 1},
                                       {"item", "C:\\Program Files\\Fennel\\studio.exe"}}));
  // A query without an owner still has its entry, with an empty array for the owners.
  EXPECT_EQ(doc["items"][1], Json({{"query", "C:\\nothing.txt"}, {"match", false}, {"found", false},
                                   {"owners", Json::array()}}));
  // The pattern reaches two roots, HKEY_LOCAL_MACHINE and HKCU, so one query gets two owners, the
  // entry and the whole key.
  const Json registry = doc["items"][2];
  EXPECT_EQ(registry["match"], true);
  EXPECT_EQ(registry["found"], true);
  ASSERT_EQ(registry["owners"].size(), 2u);
  EXPECT_EQ(registry["owners"][0]["kind"], "registryEntries");
  EXPECT_EQ(registry["owners"][0]["type"], 3);
  // An item recorded without a brand has both fields as empty strings; they are not left out.
  EXPECT_EQ(registry["owners"][0]["brand"], "");
  EXPECT_EQ(registry["owners"][0]["qualifier"], "");
  EXPECT_EQ(registry["owners"][1]["kind"], "registryKeys");
  EXPECT_EQ(registry["owners"][1]["item"], "HKCU\\Software\\Fennel");
}

TEST_F(OwnerTest, QuietAnswersByTheExitStatusAlone) {
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // The statuses are those of the same queries without the option, so in the last case one unknown
  // item among two gives 1.
  const Case cases[] = {
      {{"owner", "-q", "C:/Program Files/Fennel/studio.exe"}, 0},
      {{"owner", "--quiet", "C:\\nothing.txt"}, 1},
      {{"owner", "-q", "--match", "*.exe"}, 0},
      {{"owner", "-q", "--match", "*.dll"}, 1},
      {{"owner", "--quiet", "hklm\\software\\fennel\\core", "C:\\nothing.txt"}, 1},
  };
  for (const Case& c : cases) {
    ToolResult result = Run(c.args);
    EXPECT_EQ(result.exitCode, c.status) << c.args.back();
    EXPECT_EQ(result.out, "") << c.args.back();
    // The line about an item that was not found is silenced too.
    EXPECT_EQ(result.err, "") << c.args.back();
  }
}
