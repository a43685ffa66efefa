// The reading commands change no file, also where a write in place left a
// copy beside a log: they show the log as it will be once our own complete
// copy is applied, and say so; anything else under the copy's name is left
// where it is and does not reach what they show.
#include <map>
#include <string>

#include "ToolTest.h"

namespace {

class CorlogLeftoverCopyTest : public ToolTest {
 protected:
  void TearDown() override {
    DeleteFileA((UsrPath() + ".new").c_str());
    for (const std::string& copy : testing_support::UnreadableCopies(UsrPath() + ".new")) DeleteFileA(copy.c_str());
    ToolTest::TearDown();
  }

  // Every file beside the logs whose name starts with "CorFiles", with its bytes.
  static std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const char* name : {"CorFiles.usr", "CorFiles.usr.new", "CorFiles.ulf", "CorFiles.ulf.new", "CorFiles.usr.tmp"})
      if (Exists(SystemFile(name))) files[name] = testing_support::ReadBytes(SystemFile(name));
    for (const std::string& copy : testing_support::UnreadableCopies(UsrPath() + ".new")) files[copy] = "(aside)";
    return files;
  }
};

TEST_F(CorlogLeftoverCopyTest, ReadingCommandsShowTheLogAsItsCompleteCopyWillMakeItAndChangeNothing) {
  const std::string complete = CrLf({"[Install]", "Printer=1", "", "[Printer_Files]", "C:\\from-copy.dll=1", ""});
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), complete.substr(0, complete.size() / 2)));  // cut midway
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath() + ".new", testing_support::OwnCopy(UsrPath(), complete)));
  const auto before = Files();

  for (const char* command : {"show", "list", "verify"}) {
    SCOPED_TRACE(command);
    const tool_testing::ToolResult result = Run({command});
    EXPECT_NE(result.out.find("Printer"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("CorFiles.usr is shown as the complete copy"), std::string::npos) << result.err;
    EXPECT_EQ(Files(), before);
  }
  const tool_testing::ToolResult owner = Run({"owner", "C:\\from-copy.dll"});
  EXPECT_EQ(owner.exitCode, 0) << owner.err;
  EXPECT_EQ(owner.out, "Printer: file C:\\from-copy.dll\n");
  EXPECT_EQ(Files(), before);

  // The next command that writes applies it.
  ASSERT_EQ(Run({"add-file", "Printer", "C:\\next.dll"}).exitCode, 0);
  EXPECT_EQ(Usr(), CrLf({"[Install]", "Printer=1", "", "[Printer_Files]", "C:\\from-copy.dll=1", "C:\\next.dll=1", ""}));
  EXPECT_FALSE(Exists(UsrPath() + ".new"));
}

TEST_F(CorlogLeftoverCopyTest, ReadingCommandsLeaveACopyThatIsNotOursWhereItIs) {
  const std::string log = CrLf({"[Install]", "Printer=1", "", "[Printer_Files]", "C:\\kept.dll=1", ""});
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), log));
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath() + ".new", CrLf({"[Printer_Files]", "C:\\planted.dll=1", ""})));
  const auto before = Files();
  for (const char* command : {"show", "list", "verify"}) {
    SCOPED_TRACE(command);
    const tool_testing::ToolResult result = Run({command});
    EXPECT_EQ(result.out.find("planted"), std::string::npos) << result.out;
    EXPECT_EQ(Files(), before);
  }
  EXPECT_EQ(Run({"owner", "C:\\kept.dll"}).exitCode, 0);
  EXPECT_EQ(Files(), before);
}

}  // namespace
