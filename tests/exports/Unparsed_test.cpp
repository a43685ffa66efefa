// Logs the reader cannot take whole, through the exports: the original is kept
// aside before the log is replaced or deleted, a UTF-8 marked log keeps its
// first section, and texts that would read back differently never reach a
// file.
#include <random>
#include <string>
#include <vector>

#include "ExportTest.h"
#include "support/RegistryValues.h"

using testing_support::CrLf;
using testing_support::FileExists;
using testing_support::IsUnreadableCopyName;
using testing_support::ReadBytes;
using testing_support::RegistrySeed;
using testing_support::UnreadableCopies;
using testing_support::WriteBytes;

namespace {

const char kLegacyKey[] = "Software\\Corvane\\UnstLog";

// 20 KB of bytes from a fixed seed: a file that is not a log at all.
std::string RandomBytes() {
  std::mt19937 random(20261224);
  std::string bytes(20 * 1024, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// ASCII text as UTF-16 big endian with its mark, which the reader does not know.
std::string BigEndian(const std::string& ascii) {
  std::string bytes("\xFE\xFF", 2);
  for (char c : ascii) {
    bytes += '\0';
    bytes += c;
  }
  return bytes;
}

class UnparsedTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
    // What a test before this one, or a crashed run, may have left; what a
    // test seeds goes with its seed.
    testing_support::DeleteKeyTree(HKEY_LOCAL_MACHINE, kLegacyKey);
  }

  // The one copy kept of the file, which must hold these bytes.
  void ExpectKeptOnce(const std::string& path, const std::string& bytes, const char* what) {
    std::vector<std::string> copies = UnreadableCopies(path);
    ASSERT_EQ(copies.size(), 1u) << what;
    EXPECT_TRUE(IsUnreadableCopyName(path, copies[0])) << copies[0];
    EXPECT_TRUE(ReadBytes(copies[0]) == bytes) << what;
  }
};

}  // namespace

TEST_F(UnparsedTest, AConsolidatedLogThatIsNoLogIsKeptAsideByTheFirstQuery) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"random bytes", RandomBytes()},
      {"UTF-16 big endian", BigEndian(CrLf({"[Install]", "Printer=1", "", "[Printer_Files]", "C:\\a.dll=1", ""}))},
  };
  for (const auto& c : cases) {
    RemoveLogs();
    ASSERT_TRUE(WriteBytes(UlfPath(), c.bytes));
    EXPECT_EQ(lib().IsInstalled("Printer"), 0) << c.what;
    ExpectKeptOnce(UlfPath(), c.bytes, c.what);
    // The log goes on as the reader took it, and the next query keeps no
    // second copy.
    ASSERT_EQ(lib().AddAnyItem("Install", "Printer", 0, nullptr), 1);
    EXPECT_EQ(lib().IsInstalled("Printer"), 1) << c.what;
    ExpectKeptOnce(UlfPath(), c.bytes, c.what);
  }
}

TEST_F(UnparsedTest, ARecordingLogThatIsNoLogIsKeptAsideByARecordingAndByAQuery) {
  const std::string junk = RandomBytes();
  ASSERT_TRUE(WriteBytes(UsrPath(), junk));
  ASSERT_EQ(lib().AddFile("Printer", "C:\\a.dll"), 1);
  ExpectKeptOnce(UsrPath(), junk, "recording");
  EXPECT_NE(ReadBytes(UsrPath()).find("[Printer_Files]\r\nC:\\a.dll=1\r\n"), std::string::npos);

  // A query deletes the recording log once it is merged: kept aside first.
  for (const std::string& copy : UnreadableCopies(UsrPath())) DeleteFileA(copy.c_str());
  const std::string bigEndian = BigEndian(CrLf({"[Printer_Files]", "C:\\b.dll=1", ""}));
  ASSERT_TRUE(WriteBytes(UsrPath(), bigEndian));
  EXPECT_EQ(lib().IsInstalled("Printer"), 0);
  EXPECT_FALSE(FileExists(UsrPath()));
  ExpectKeptOnce(UsrPath(), bigEndian, "query");
}

TEST_F(UnparsedTest, ALegacyFileWithLinesThatCannotBeParsedIsKeptAsideBeforeItIsDeleted) {
  const std::string legacy = testing_support::SystemDirectory() + "\\Corfiles.log";
  const std::string text = CrLf({"orphan=1", "[Install]", "Legacy=1", "=broken", ""});
  ASSERT_TRUE(WriteBytes(legacy, text));
  EXPECT_EQ(lib().IsInstalled("Legacy"), 1);
  EXPECT_FALSE(FileExists(legacy));
  ExpectKeptOnce(legacy, text, "legacy file");
}

TEST_F(UnparsedTest, AUtf8MarkedLogKeepsItsFirstSectionAndRoundTripsUnchanged) {
  const std::string text =
      "\xEF\xBB\xBF" + CrLf({"[Install]", "Printer=1", "", "[Printer_Files]", "C:\\caf\xC3\xA9.dll=1", ""});
  ASSERT_TRUE(WriteBytes(UlfPath(), text));
  EXPECT_EQ(lib().IsInstalled("Printer"), 1);
  EXPECT_EQ(lib().IsInstalled("Printer"), 1);
  EXPECT_TRUE(ReadBytes(UlfPath()) == text);
  EXPECT_TRUE(UnreadableCopies(UlfPath()).empty());

  // A recording log with the mark is written back with it too.
  const std::string usr = "\xEF\xBB\xBF" + CrLf({"[Printer_Files]", "C:\\a.dll=1", ""});
  ASSERT_TRUE(WriteBytes(UsrPath(), usr));
  ASSERT_EQ(lib().AddFile("Printer", "C:\\b.dll"), 1);
  EXPECT_TRUE(ReadBytes(UsrPath()) == "\xEF\xBB\xBF" + CrLf({"[Printer_Files]", "C:\\a.dll=1", "C:\\b.dll=1", ""}));
}

TEST_F(UnparsedTest, ConvertedLegacyTextsThatWouldReadBackDifferentlyNeverReachTheLog) {
  const std::string install = std::string(kLegacyKey) + "\\Install";
  ASSERT_TRUE(Seed().Holds(HKEY_LOCAL_MACHINE, install,
                           {RegistrySeed::Text("Printer", "1\r\n[Install]\r\nInjected=1"),
                            RegistrySeed::Text("x=y", "1"), RegistrySeed::Text(";hidden", "1"),
                            RegistrySeed::Text("Kept", "1")}));
  ASSERT_TRUE(Seed().HoldsText(HKEY_LOCAL_MACHINE, std::string(kLegacyKey) + "\\Kept_Files", "C:\\k.dll", " padded "));
  for (int query = 0; query < 2; ++query) {
    EXPECT_EQ(lib().IsInstalled("Injected"), 0) << query;
    EXPECT_EQ(lib().IsInstalled("x"), 0) << query;
    EXPECT_EQ(lib().IsInstalled("x=y"), 0) << query;
    EXPECT_EQ(lib().IsInstalled(";hidden"), 0) << query;
    EXPECT_EQ(lib().IsInstalled("Kept"), 1) << query;
  }
  const std::string ulf = ReadBytes(UlfPath());
  EXPECT_EQ(ulf.find("Injected"), std::string::npos);
  EXPECT_EQ(ulf.find("x=y"), std::string::npos);
  EXPECT_EQ(ulf.find(";hidden"), std::string::npos);
  EXPECT_NE(ulf.find("[Kept_Files]\r\nC:\\k.dll=\" padded \"\r\n"), std::string::npos) << ulf;
}
