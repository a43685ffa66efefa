// The recording exports, driven only through the loaded library.
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "ExportTest.h"
#include "support/HeldFile.h"
#include "support/WorkedExample.h"

using testing_support::CrLf;

namespace {

// The expected text of a log with a single entry: for ("P_Files", "C:\f", "1") the lines
// "[P_Files]" and "C:\f=1", then the blank line that closes a section.
std::string OneSection(const std::string& section, const std::string& key, const std::string& value) {
  return CrLf({"[" + section + "]", key + "=" + value, ""});
}

// The bytes of a UTF-16 little-endian file with its byte order mark, for ASCII text.
std::string Utf16(const std::string& text) {
  std::string bytes("\xFF\xFE", 2);
  for (char c : text) {
    bytes += c;
    // Holds for ASCII, where the high byte of each UTF-16 unit is zero.
    bytes += '\0';
  }
  return bytes;
}

// Another writer: puts new bytes into the file and its last-write time back,
// so that only the bytes tell that it changed.
void RewriteKeepingTime(const std::string& path, const std::string& bytes) {
#ifdef _WIN32
  // Share mode 0 makes the open fail if anyone still has the file open. OPEN_EXISTING keeps the
  // file itself, so its times can be read before the bytes are replaced.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME created, accessed, written;
  ASSERT_TRUE(GetFileTime(file, &created, &accessed, &written));
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
  // Cuts the file right behind the new bytes. Without it, shorter content would leave the tail of
  // the old one standing.
  ASSERT_TRUE(SetEndOfFile(file));
  // Comes after the write, since writing sets a new last-write time.
  ASSERT_TRUE(SetFileTime(file, &created, &accessed, &written));
  CloseHandle(file);
#else
  const std::string host = standin::MapPath(path);
  struct stat info;
  ASSERT_EQ(::stat(host.c_str(), &info), 0);
  ASSERT_TRUE(testing_support::WriteBytes(path, bytes));
  // utimensat expects the access time first and the modification time second. Both were taken
  // before the write and are put back to the nanosecond.
  struct timespec times[2] = {info.st_atim, info.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
#endif
}

}  // namespace

TEST_F(ExportTest, EveryExportResolvesByName) {
  EXPECT_TRUE(lib().missing.empty()) << ::testing::PrintToString(lib().missing);
}

// Records one component with a file, a folder, registry entries, a child, a shortcut and a driver,
// then compares the whole log, so the order of sections and entries is checked too.
TEST_F(ExportTest, WorkedExampleThroughTheExports) {
  const CorLogLibrary& l = lib();
  EXPECT_EQ(l.AddAnyItem("Install", "Printer", 0, "Corvane"), 1);
  EXPECT_EQ(l.AddFile("Printer", "C:\\Windows\\system32\\prnui.dll"), 1);
  EXPECT_EQ(l.AddAnyItem("Printer", "C:\\Program Files\\Printer", 2, "Corvane"), 1);
  EXPECT_EQ(l.AddRegistry("Printer", "HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer\\Path"), 1);
  EXPECT_EQ(l.AddWholeRegistryKey("Printer", "HKEY_LOCAL_MACHINE\\Software\\Sample\\Printer"), 1);
  EXPECT_EQ(l.AddAnyItem("Printer", "Status Monitor", 0, "Corvane"), 1);
  EXPECT_EQ(l.AddAnyItem("Status Monitor", "Status Monitor.lnk", 5, "Corvane"), 1);
  EXPECT_EQ(l.AddDriverName("Sample Laser 100", "Corvane"), 1);
  EXPECT_EQ(Usr(), testing_support::WorkedExampleLog());
  EXPECT_FALSE(testing_support::FileExists(UlfPath()));  // recording never consolidates
}

// The same item goes through four exports of one signature, so only the section and the value can
// differ. Files and directories share "_Files" with the values 1 and 2, and single registry
// entries and whole keys share "_Reg" in the same way.
TEST_F(ExportTest, FixedTypeExportsRecordTheirSectionAndValue) {
  struct Case {
    int (*call)(const char*, const char*);
    const char* section;
    const char* value;
  };
  const CorLogLibrary& l = lib();
  const Case cases[] = {
      {l.AddFile, "Printer_Files", "1"},
      {l.AddDirectory, "Printer_Files", "2"},
      {l.AddRegistry, "Printer_Reg", "1"},
      {l.AddWholeRegistryKey, "Printer_Reg", "2"},
  };
  for (const Case& c : cases) {
    // Each case starts without a log, because the comparison is with the complete file.
    RemoveLogs();
    ASSERT_EQ(c.call("Printer", "C:\\Windows\\system32\\prnui.dll"), 1);
    EXPECT_EQ(Usr(), OneSection(c.section, "C:\\Windows\\system32\\prnui.dll", c.value));
  }
}

// Keys are compared without case, so the second call finds the first entry. Its spelling stays,
// and the value changes from 1 to 2. The latest recording wins here, while in a consolidation the
// value already in the consolidated log wins.
TEST_F(ExportTest, DirectoryAfterFileOfTheSamePathIsOneKey) {
  ASSERT_EQ(lib().AddFile("Printer", "C:\\Windows\\system32\\prnui.dll"), 1);
  ASSERT_EQ(lib().AddDirectory("Printer", "c:\\WINDOWS\\system32\\PRNUI.DLL"), 1);
  EXPECT_EQ(Usr(), OneSection("Printer_Files", "C:\\Windows\\system32\\prnui.dll", "2"));
}

// Type 0 uses the bare component as section and an empty value. Types 1 to 6 go in pairs to
// "_Files", "_Reg" and "_Start". Numbers outside these, such as 8, 100 and -1, are not refused but
// recorded under "_Special" like 7.
TEST_F(ExportTest, GenericAddMapsItsTypes) {
  struct Case {
    int type;
    const char* section;
    const char* value;
  } cases[] = {
      {0, "Printer", ""},          {1, "Printer_Files", "1"},   {2, "Printer_Files", "2"},
      {3, "Printer_Reg", "1"},     {4, "Printer_Reg", "2"},     {5, "Printer_Start", "1"},
      {6, "Printer_Start", "2"},   {7, "Printer_Special", ""},  {8, "Printer_Special", ""},
      {100, "Printer_Special", ""}, {-1, "Printer_Special", ""},
  };
  for (const Case& c : cases) {
    RemoveLogs();
    ASSERT_EQ(lib().AddAnyItem("Printer", "Status Monitor.lnk", c.type, nullptr), 1);
    EXPECT_EQ(Usr(), OneSection(c.section, "Status Monitor.lnk", c.value)) << "type " << c.type;
  }
}

// The root "Install" takes no brand. Elsewhere the brand follows the section name after a comma:
// "Corvane" is completed to "Corvane_ZuzeDU", the unknown "Acme" stays as given, and an already
// complete "corvane_zuzedu" is neither extended nor respelled. An empty brand adds no comma.
TEST_F(ExportTest, GenericAddQualifiesBrandedComponentsOnly) {
  struct Case {
    const char* component;
    const char* item;
    int type;
    const char* brand;
    const char* section;
    const char* value;
  } cases[] = {
      {"Install", "Printer", 0, "Corvane", "Install", ""},
      {"Printer", "C:\\Program Files\\Printer", 2, "Corvane", "Printer_Files,Corvane_ZuzeDU", "2"},
      {"Printer", "C:\\Program Files\\Printer", 2, "Acme", "Printer_Files,Acme", "2"},
      {"Printer", "C:\\Program Files\\Printer", 2, "", "Printer_Files", "2"},
      {"Printer", "C:\\Program Files\\Printer", 2, "corvane_zuzedu", "Printer_Files,corvane_zuzedu", "2"},
  };
  for (const Case& c : cases) {
    RemoveLogs();
    ASSERT_EQ(lib().AddAnyItem(c.component, c.item, c.type, c.brand), 1);
    EXPECT_EQ(Usr(), OneSection(c.section, c.item, c.value)) << c.brand;
  }
}

// Known brands are matched without case and written in a fixed spelling, so "Tarn" gives
// "TARN_ZuzeDU". "Generic" leads to the OEM list. " Corvane" with its leading blank matches
// nothing and is kept as it came. Only selector 1 chooses the second list; 2 and -1 fall back to
// the first.
TEST_F(ExportTest, DriverBrandsAndListSelectors) {
  struct Case {
    const char* brand;
    int selector;
    const char* section;
  } cases[] = {
      {"corvane", 0, "DriverList_Special,Corvane_ZuzeDU"},
      {"Generic", 0, "DriverList_Special,OEM_ZuzeDU"},
      {"generic", 0, "DriverList_Special,OEM_ZuzeDU"},
      {"OEM", 0, "DriverList_Special,OEM_ZuzeDU"},
      {"ZEB", 0, "DriverList_Special,ZEB_ZuzeDU"},
      {"Tarn", 0, "DriverList_Special,TARN_ZuzeDU"},
      {"Acme", 0, "DriverList_Special,Acme"},
      {" Corvane", 0, "DriverList_Special, Corvane"},
      {nullptr, 0, "DriverList_Special"},
      {"", 0, "DriverList_Special"},
      {"ZEB", 1, "DriverListNew_Special,ZEB_ZuzeDU"},
      {"ZEB", 2, "DriverList_Special,ZEB_ZuzeDU"},
      {"ZEB", -1, "DriverList_Special,ZEB_ZuzeDU"},
  };
  for (const Case& c : cases) {
    RemoveLogs();
    ASSERT_EQ(lib().AddDriverNameEx("Sample Laser 100", c.brand, c.selector), 1);
    EXPECT_EQ(Usr(), OneSection(c.section, "Sample Laser 100", "1"))
        << (c.brand ? c.brand : "(null)") << " / " << c.selector;
  }
  RemoveLogs();
  // Both brands lead to the same section, and the names differ only in case, so one line remains
  // in the first spelling.
  ASSERT_EQ(lib().AddDriverName("Sample Laser 100", "OEM"), 1);
  ASSERT_EQ(lib().AddDriverName("SAMPLE LASER 100", "Generic"), 1);
  EXPECT_EQ(Usr(), OneSection("DriverList_Special,OEM_ZuzeDU", "Sample Laser 100", "1"));
}

TEST_F(ExportTest, NullAndEmptyArgumentsAreEmptyTexts) {
  // An empty component is allowed as long as a suffix follows: the section is then "[_Files]" or
  // "[_Reg]".
  ASSERT_EQ(lib().AddFile(nullptr, "C:\\a.dll"), 1);
  ASSERT_EQ(lib().AddRegistry("", "HKLM\\A"), 1);
  EXPECT_EQ(Usr(), CrLf({"[_Files]", "C:\\a.dll=1", "", "[_Reg]", "HKLM\\A=1", ""}));

  // Type 0 with no component and no brand names no section: nothing is
  // recorded, the call still succeeds and the log is written back unchanged.
  const std::string before = Usr();
  EXPECT_EQ(lib().AddAnyItem("", "Child", 0, nullptr), 1);
  EXPECT_EQ(lib().AddAnyItem(nullptr, nullptr, 0, nullptr), 1);
  EXPECT_EQ(Usr(), before);
  // An empty item cannot be read back from the log: refused, so the call fails.
  EXPECT_EQ(lib().AddFile("Printer", nullptr), 0);
  EXPECT_EQ(Usr(), before);
}

// An argument may carry a small number in place of a text pointer, and the library then looks the
// text up in the string table. Numbers and plain texts can be mixed within one call, as with 999
// and "C:\x.dll".
TEST_F(ExportTest, StringNumbersComeFromTheCallersStringTable) {
#ifndef _WIN32
  standin::SetStringResource(101, "Printer");
  standin::SetStringResource(102, "C:\\Strings\\from-table.dll");
  standin::SetStringResource(300, "Status Monitor");
#endif
  ASSERT_EQ(lib().AddFile(CorLogLibrary::StringNumber(101), CorLogLibrary::StringNumber(102)), 1);
  ASSERT_EQ(lib().AddAnyItem(CorLogLibrary::StringNumber(101), CorLogLibrary::StringNumber(300), 0, nullptr), 1);
  // 999 names no string: the empty text, recorded like any other.
  ASSERT_EQ(lib().AddFile(CorLogLibrary::StringNumber(999), "C:\\x.dll"), 1);
  // 65535 is the largest number that fits into 16 bits and so the last that could be a string
  // number.
  ASSERT_EQ(lib().AddFile(CorLogLibrary::StringNumber(65535), "C:\\y.dll"), 1);
  EXPECT_EQ(Usr(), CrLf({"[Printer_Files]", "C:\\Strings\\from-table.dll=1", "", "[Printer]",
                         "Status Monitor=", "", "[_Files]", "C:\\x.dll=1", "C:\\y.dll=1", ""}));
#ifndef _WIN32
  standin::ClearStringResources();
#endif
}

TEST_F(ExportTest, TheSmallExportsAnswerTheirConstants) {
  const CorLogLibrary& l = lib();
  EXPECT_EQ(l.GetDllVersion(), 8);
  const char* first = l.GetLogFile();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "");
  l.SetLogFile("C:\\elsewhere.log");
  // The pointer itself has to be the same as before, not just the text.
  EXPECT_EQ(l.GetLogFile(), first);
  EXPECT_EQ(l.DetectLogFile(), 0);
  EXPECT_EQ(l.FindLogFile(), 0);
  EXPECT_EQ(l.GetItemStatus(), 0);
  EXPECT_EQ(l.SetItemStatus(), 0);
  l.CorLogFree(nullptr);
  // SetLogFile changed nothing: recording still goes to the fixed log.
  ASSERT_EQ(l.AddFile("P", "C:\\f"), 1);
  EXPECT_EQ(Usr(), OneSection("P_Files", "C:\\f", "1"));
}

// The call passes narrow text. The log was read as UTF-16, so old and new entries are both written
// as UTF-16.
TEST_F(ExportTest, ARecordingWritesTheLogBackInTheEncodingItWasReadIn) {
  ASSERT_TRUE(testing_support::WriteBytes(UsrPath(), Utf16(CrLf({"[Printer_Files]", "C:\\a.dll=1", ""}))));
  ASSERT_EQ(lib().AddFile("Printer", "C:\\b.dll"), 1);
  EXPECT_EQ(Usr(), Utf16(CrLf({"[Printer_Files]", "C:\\a.dll=1", "C:\\b.dll=1", ""})));
}

TEST_F(ExportTest, ARefusedItemOnAnEmptyMachineStillWritesTheRecordingLog) {
  // Type 0 with no component and no brand names no section; the cycle still
  // saves what it read, here nothing.
  EXPECT_EQ(lib().AddAnyItem("", "Child", 0, nullptr), 1);
  // This shows that a call which records nothing can still create the file, unlike the refused
  // items further below, which leave no log behind.
  EXPECT_TRUE(testing_support::FileExists(UsrPath()));
  EXPECT_EQ(Usr(), "");
  EXPECT_FALSE(testing_support::FileExists(UlfPath()));
}

TEST_F(ExportTest, ARecordingLogThatCannotBeReadIsNotReplaced) {
  ASSERT_EQ(lib().AddFile("Printer", "C:\\first.dll"), 1);
  const std::string before = Usr();
  {
    testing_support::HeldFile lock(UsrPath(), testing_support::HeldFile::kReadLocked);
    ASSERT_TRUE(lock.held());
    // Taking the unreadable log for an empty one would replace it by a log holding second.dll
    // alone, and first.dll would be lost. The call fails instead, and second.dll does not turn up
    // later either.
    EXPECT_EQ(lib().AddFile("Printer", "C:\\second.dll"), 0);  // nothing recorded
  }
  EXPECT_EQ(Usr(), before);
  EXPECT_EQ(lib().AddFile("Printer", "C:\\third.dll"), 1);
  EXPECT_EQ(Usr(), CrLf({"[Printer_Files]", "C:\\first.dll=1", "C:\\third.dll=1", ""}));
}

TEST_F(ExportTest, ACallThatRecordsNothingReturnsZeroAndLeavesTheLogUntouched) {
  struct Case {
    const char* what;
    int (*call)(const CorLogLibrary&);
  };
  const Case cases[] = {
      {"line break in item", [](const CorLogLibrary& l) { return l.AddFile("Printer", "C:\\a\r\n[Install]"); }},
      {"empty item", [](const CorLogLibrary& l) { return l.AddRegistry("Printer", ""); }},
      {"equals sign in item", [](const CorLogLibrary& l) { return l.AddWholeRegistryKey("Printer", "HKLM\\A=B"); }},
      {"blank around component", [](const CorLogLibrary& l) { return l.AddDirectory(" Printer", "C:\\dir"); }},
      {"line feed in component", [](const CorLogLibrary& l) { return l.AddAnyItem("P]\n[Install", "x", 0, nullptr); }},
      {"blank after brand", [](const CorLogLibrary& l) { return l.AddAnyItem("Printer", "C:\\a", 1, "Acme "); }},
      {"line feed in brand", [](const CorLogLibrary& l) { return l.AddDriverName("Laser", "Acme\n"); }},
      {"driver name with ;", [](const CorLogLibrary& l) { return l.AddDriverNameEx(";Laser", "OEM", 1); }},
      {"item starting with [", [](const CorLogLibrary& l) { return l.AddFile("Printer", "[Setup] readme.txt"); }},
      {"component mark as driver", [](const CorLogLibrary& l) { return l.AddDriverName("Shared", ""); }},
      {"component mark as special item", [](const CorLogLibrary& l) { return l.AddAnyItem("P", "InstalledBy", 100, nullptr); }},
  };
  // On an empty machine no log appears; an existing one keeps every byte.
  for (bool existing : {false, true}) {
    RemoveLogs();
    if (existing) {
      ASSERT_EQ(lib().AddFile("Printer", "C:\\kept.dll"), 1);
    }
    const std::string before = Usr();
    for (const Case& c : cases) {
      EXPECT_EQ(c.call(lib()), 0) << c.what;
      EXPECT_EQ(testing_support::FileExists(UsrPath()), existing) << c.what;
      EXPECT_EQ(Usr(), before) << c.what;
    }
  }
  // The one call that records nothing by design still succeeds.
  EXPECT_EQ(lib().AddAnyItem("", "Child", 0, nullptr), 1);
}

// "Shared" and "InstalledBy" mark a shared component in its "_Special"
// section: in any letter case they are refused as a driver name of either
// list and as an item of every type that is recorded there, and only there.
TEST_F(ExportTest, TheMarksOfASharedComponentAreNoDriverNamesOrSpecialItems) {
  ASSERT_EQ(lib().AddFile("Printer", "C:\\kept.dll"), 1);
  const std::string before = Usr();
  for (const char* mark : {"Shared", "SHARED", "shared", "InstalledBy", "installedBY", "Shared "}) {
    EXPECT_EQ(lib().AddDriverName(mark, ""), 0) << mark;
    EXPECT_EQ(lib().AddDriverNameEx(mark, "Corvane", 1), 0) << mark;
    for (int type : {7, 8, 100, -1}) EXPECT_EQ(lib().AddAnyItem("Printer", mark, type, "Corvane"), 0) << mark << type;
    EXPECT_EQ(Usr(), before) << mark;
  }
  // As a file, or as a longer name, the same words are ordinary items.
  EXPECT_EQ(lib().AddAnyItem("Printer", "Shared", 1, nullptr), 1);
  EXPECT_EQ(lib().AddDriverName("Shared Laser", ""), 1);
  EXPECT_EQ(Usr(), CrLf({"[Printer_Files]", "C:\\kept.dll=1", "Shared=1", "", "[DriverList_Special]", "Shared Laser=1", ""}));
}

// The new log is first written beside the old one under ".tmp" and then takes its place. If that
// first step fails, the old log has not been touched yet, and the call reports 0.
TEST_F(ExportTest, ARecordingWhoseLogCannotBePutInPlaceReturnsZero) {
  ASSERT_EQ(lib().AddFile("Printer", "C:\\first.dll"), 1);
  const std::string before = Usr();
  // A folder where the new log is written first: the write cannot begin.
  const std::string temporary = UsrPath() + ".tmp";
  ASSERT_TRUE(CreateDirectoryA(temporary.c_str(), nullptr));
  EXPECT_EQ(lib().AddFile("Printer", "C:\\second.dll"), 0);
  EXPECT_EQ(lib().AddDriverName("Laser", "OEM"), 0);
  EXPECT_EQ(Usr(), before);
  // RemoveDirectoryA removes empty folders only. The folder has to go before the next recording
  // can write its temporary file.
  ASSERT_TRUE(RemoveDirectoryA(temporary.c_str()));
  EXPECT_EQ(lib().AddFile("Printer", "C:\\third.dll"), 1);
  EXPECT_EQ(Usr(), CrLf({"[Printer_Files]", "C:\\first.dll=1", "C:\\third.dll=1", ""}));
}

// A process goes on from the log it wrote last only while the file holds those
// very bytes: a change of the same size under the old time is read.
TEST_F(ExportTest, EachRecordingReadsWhatTheFileHoldsNow) {
  const CorLogLibrary& l = lib();
  ASSERT_EQ(l.AddFile("Printer", "C:\\a.dll"), 1);
  const std::string first = CrLf({"[Printer_Files]", "C:\\a.dll=1", ""});
  ASSERT_EQ(Usr(), first);
  std::string changed = first;
  // "a.dll=1" and "b.dll=2" are both 7 characters long, so neither the size nor the restored time
  // gives the change away.
  changed.replace(changed.find("a.dll=1"), 7, "b.dll=2");  // the same size
  RewriteKeepingTime(UsrPath(), changed);
  ASSERT_EQ(l.AddFile("Printer", "C:\\c.dll"), 1);
  // The entry of the other writer is kept and the new one added behind it. Going on from
  // remembered content would have brought a.dll back and lost b.dll.
  EXPECT_EQ(Usr(), CrLf({"[Printer_Files]", "C:\\b.dll=2", "C:\\c.dll=1", ""}));
}
