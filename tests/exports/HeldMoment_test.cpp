// Logs that another program keeps taking for a moment without any sharing and
// letting go, as virus scanners, backup agents and indexers do: a call that
// meets the log held waits for it a little, and one that cannot have it says
// so. A log that is there is never taken for an empty one: nothing recorded
// before is lost, every acknowledged item is in the log, and a query answers
// the whole list or none.
#include <set>
#include <string>
#include <vector>

#include "ExportTest.h"
#include "support/FlappingHolder.h"

using testing_support::CrLf;
using testing_support::FlappingHolder;

namespace {

class HeldMomentTest : public ExportTest {
 protected:
  // The items of the section, in the order the log holds them.
  static std::vector<std::string> Items(const std::string& log, const std::string& section) {
    std::vector<std::string> items;
    const std::string header = "[" + section + "]\r\n";
    size_t at = log.find(header);
    if (at == std::string::npos) return items;
    at += header.size();
    for (size_t end; (end = log.find("\r\n", at)) != std::string::npos && end > at; at = end + 2) {
      const std::string line = log.substr(at, end - at);
      items.push_back(line.substr(0, line.find('=')));
    }
    return items;
  }
};

TEST_F(HeldMomentTest, RecordingsIntoALogHeldForMomentsLoseNothing) {
  std::set<std::string> expected;
  for (int i = 0; i < 53; ++i) {
    const std::string item = "C:\\Before\\file" + std::to_string(i) + ".dll";
    ASSERT_EQ(lib().AddFile("Printer", item.c_str()), 1);
    expected.insert(item);
  }
  int recorded = 0;
  {
    FlappingHolder holder(UsrPath());
    ASSERT_TRUE(holder.Running());
    for (int i = 0; i < 60; ++i) {
      const std::string item = "C:\\During\\file" + std::to_string(i) + ".dll";
      if (lib().AddFile("Printer", item.c_str()) == 1) {
        expected.insert(item);
        ++recorded;
      }
    }
    holder.Stop();
    EXPECT_GT(holder.Cycles(), 0u);
  }
  // Every item acknowledged, and every item recorded before, is in the log;
  // none that was refused.
  const std::vector<std::string> items = Items(Usr(), "Printer_Files");
  EXPECT_EQ(std::set<std::string>(items.begin(), items.end()), expected);
  EXPECT_EQ(items.size(), expected.size());
  EXPECT_GT(recorded, 0);
}

TEST_F(HeldMomentTest, QueriesOfALogHeldForMomentsAnswerAllOrNothingAndKeepIt) {
  std::string all;
  for (int i = 0; i < 24; ++i) {
    const std::string driver = "Laser " + std::to_string(100 + i);
    ASSERT_EQ(lib().AddDriverName(driver.c_str(), ""), 1);
    all += driver + "\n";
  }
  ASSERT_EQ(lib().AddAnyItem("Install", "Printer", 0, nullptr), 1);
  char* first = lib().GetAllDriverNames("");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(std::string(first), all);
  lib().CorLogFree(first);
  const std::string consolidated = Ulf();

  int answered = 0;
  {
    FlappingHolder holder(UlfPath(), 50, 50);
    ASSERT_TRUE(holder.Running());
    for (int i = 0; i < 30; ++i) {
      char* names = lib().GetAllDriverNamesEx("", 0);
      if (names != nullptr) {
        EXPECT_EQ(std::string(names), all);  // never an empty or partial list
        ++answered;
      }
      lib().CorLogFree(names);
      // IsInstalled cannot tell "no" from "no answer", but the log must survive it.
      lib().IsInstalled("Printer");
    }
    holder.Stop();
  }
  EXPECT_GT(answered, 0);
  EXPECT_EQ(Ulf(), consolidated);
  EXPECT_EQ(lib().IsInstalled("Printer"), 1);
}

}  // namespace
