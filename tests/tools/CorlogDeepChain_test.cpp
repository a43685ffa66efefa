// corlog on a log holding a chain of links far deeper than any tree shown
// ([Install] A0=1, [A0] A1=1, ... 20,000 links): every command ends, show
// cuts its tree at a fixed depth and says what lies below, and the commands
// that walk the whole log reach its end.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "ToolTest.h"

using Json = nlohmann::json;
using tool_testing::ToolResult;

namespace {

const int kLinks = 20000;      // A0 .. A20000
const int kShownDepth = 100;   // the tree's levels below the component shown
const char kDeepFile[] = "C:\\deep\\chain.txt";  // recorded for A19995

std::string Name(int i) { return "A" + std::to_string(i); }

// The line that stands below the last component shown at depth d.
std::string CutLine(int depth, int levels, const std::string& next) {
  return std::string(static_cast<size_t>(depth) * 4 + 4, ' ') + "... " + std::to_string(levels) +
         " more levels below; see \"corlog show " + next + "\"\n";
}

std::string ComponentLine(int depth, const std::string& name) {
  return std::string(static_cast<size_t>(depth) * 4, ' ') + "- " + name + " (brands: none)\n";
}

}  // namespace

class DeepChainTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    std::vector<std::string> lines = {"[Install]", "A0=1", ""};
    for (int i = 0; i < kLinks; ++i) lines.insert(lines.end(), {"[" + Name(i) + "]", Name(i + 1) + "=1", ""});
    lines.insert(lines.end(), {"[A19995_Files]", std::string(kDeepFile) + "=1", ""});
    ASSERT_TRUE(testing_support::WriteBytes(UlfPath(), CrLf(lines)));
  }
};

TEST_F(DeepChainTest, ShowCutsTheTreeAtItsDepthLimitAndNamesTheComponentToShowNext) {
  ToolResult result = Run({"show"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  // Install at depth 0, A99 at the limit; A100 .. A20000 lie below it.
  EXPECT_NE(result.out.find(ComponentLine(kShownDepth, "A99") + CutLine(kShownDepth, kLinks - 99, "A100") +
                            "\nDriver lists: none\n"),
            std::string::npos)
      << result.out.substr(result.out.size() > 800 ? result.out.size() - 800 : 0);
  EXPECT_EQ(result.out.find("- A100 "), std::string::npos);

  // A component deep in the chain: found, and its subtree cut the same way.
  result = Run({"show", "a15000"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.rfind("A15000 (brands: none)\n", 0), 0u);
  EXPECT_NE(result.out.find(ComponentLine(kShownDepth, "A15100") + CutLine(kShownDepth, kLinks - 15100, "A15101")),
            std::string::npos);
  EXPECT_EQ(result.out.find("A15101 "), std::string::npos);

  // Shallower than the limit: shown to its end, nothing cut.
  result = Run({"show", "A19950"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find(std::string(200, ' ') + "- A20000 (nothing recorded)\n"), std::string::npos);
  EXPECT_EQ(result.out.find("more levels below"), std::string::npos);
}

TEST_F(DeepChainTest, ShowJsonCutsTheTreeAndCarriesWhatWasCutInTheNode) {
  ToolResult result = Run({"show", "--json"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  const Json json = Json::parse(result.out, nullptr, false);
  ASSERT_FALSE(json.is_discarded());
  const Json* node = &json.at("tree");
  for (int depth = 0; depth < kShownDepth; ++depth) {
    EXPECT_FALSE(node->contains("cutBelow")) << depth;
    ASSERT_EQ(node->at("children").size(), 1u) << depth;
    node = &node->at("children")[0];
  }
  EXPECT_EQ(node->at("name"), "A99");
  EXPECT_EQ(node->at("installed"), true);
  EXPECT_TRUE(node->at("children").empty());
  EXPECT_EQ(node->at("cutBelow"), Json({{"component", "A100"}, {"levels", kLinks - 99}}));

  result = Run({"show", "A19995", "--json"});
  EXPECT_EQ(result.exitCode, 0);
  const Json deep = Json::parse(result.out, nullptr, false);
  ASSERT_FALSE(deep.is_discarded());
  EXPECT_EQ(deep.at("component"), "A19995");
  EXPECT_EQ(deep.at("installed"), true);
  EXPECT_EQ(deep.at("tree").at("items")[0].at("files"), Json::array({kDeepFile}));
  EXPECT_FALSE(deep.at("tree").contains("cutBelow"));
}

TEST_F(DeepChainTest, ListOwnerVerifyAndRemoveReachTheEndOfTheChain) {
  ToolResult result = Run({"list"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("\nA20000: installed; nothing recorded\n"), std::string::npos);

  result = Run({"owner", kDeepFile});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "A19995: file " + std::string(kDeepFile) + "\n");

  result = Run({"verify", "A19995"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "A19995: missing file " + std::string(kDeepFile) + "\n1 item checked, 1 missing\n");

  // Removing a component deep in the chain takes the rest of the chain with it.
  result = Run({"remove", "A19990"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("removed: link A19989 -> A19990\n"), std::string::npos);
  EXPECT_NE(result.out.find("removed: section [A19999] (1 entry)\n"), std::string::npos) << result.out;
  EXPECT_EQ(Run({"installed", "A19995"}).exitCode, 1);
  EXPECT_EQ(Run({"installed", "A19989"}).exitCode, 0);
  EXPECT_EQ(Run({"show", "A19989"}).out, "A19989 (brands: none)\n");
}
