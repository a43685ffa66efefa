// PathObject: the directory rules, joining, descending, going up, taking a
// full path apart and the existence test.
#include <gtest/gtest.h>

#include <string>

#include "support/TestMachine.h"
#include "system/PathObject.h"
#include "winapi/WinApi.h"

using testing_support::MachineTest;

namespace {

// Goes through the two setters, so the directory is already normalised when a test gets the path:
// Dir("C:\\", "boot.ini") holds "C:". With the default name the path names a directory only.
PathObject Dir(const char* directory, const char* fileName = "") {
  PathObject path;
  path.SetDirectory(directory);
  path.SetFileName(fileName);
  return path;
}

struct TextCase {
  const char* input;
  const char* expected;
};

}  // namespace

TEST(PathObjectTest, StartsEmpty) {
  PathObject path;
  EXPECT_FALSE(path.HasDirectory());
  EXPECT_FALSE(path.HasFileName());
  EXPECT_EQ(path.FullPath(), "");
}

TEST(PathObjectTest, SetDirectoryTurnsSlashesAndDropsOneTrailingBackslash) {
  // Exactly one trailing backslash goes: "C:\A\\" keeps its second one, and a lone "\" becomes an
  // empty directory. The two leading backslashes of a share name must survive, so only the end of
  // the text may be trimmed.
  const TextCase cases[] = {
      {"C:\\A\\B", "C:\\A\\B"},   {"C:/A/B/", "C:\\A\\B"},     {"C:\\", "C:"},
      {"C:", "C:"},               {"C:\\A\\\\", "C:\\A\\"},     {"\\\\srv\\share\\", "\\\\srv\\share"},
      {"", ""},                   {"\\", ""},
  };
  for (const TextCase& c : cases) {
    PathObject path;
    path.SetDirectory(c.input);
    EXPECT_EQ(path.GetDirectory(), c.expected) << c.input;
  }
}

// The joining backslash depends on the file name alone, not on the directory. So "C:\Windows\"
// without a name gives "C:\Windows", while an empty directory with "x.txt" gives "\x.txt".
TEST(PathObjectTest, FullPathJoinsWithOneBackslashOnlyWhenThereIsAFileName) {
  EXPECT_EQ(Dir("C:\\Windows\\system32", "CorFiles.ulf").FullPath(),
            "C:\\Windows\\system32\\CorFiles.ulf");
  EXPECT_EQ(Dir("C:\\Windows\\").FullPath(), "C:\\Windows");
  EXPECT_EQ(Dir("C:").FullPath(), "C:");
  EXPECT_EQ(Dir("C:\\", "boot.ini").FullPath(), "C:\\boot.ini");
  // Without a directory the file name still follows a backslash.
  EXPECT_EQ(Dir("", "x.txt").FullPath(), "\\x.txt");
}

TEST(PathObjectTest, AppendDirectory) {
  // Slashes and blank ends are judged on the subfolder before it is joined: "/sub/dir/" loses one
  // separator at each end and lands as "\sub\dir". An empty subfolder must not leave a backslash
  // behind.
  const struct {
    const char* directory;
    const char* subfolder;
    const char* expected;
  } cases[] = {
      {"C:\\A", "/sub/dir/", "C:\\A\\sub\\dir"},
      {"C:\\A", "", "C:\\A"},
      {"C:\\A", "B", "C:\\A\\B"},
      {"C:\\A", "\\B", "C:\\A\\B"},
      {"C:\\Windows", "Driver Cache\\x64", "C:\\Windows\\Driver Cache\\x64"},
      {"C:", "Fonts", "C:\\Fonts"},
      {"C:\\A", "B\\\\", "C:\\A\\B\\"},  // only one trailing backslash goes
      {"", "B", "\\B"},
  };
  for (const auto& c : cases) {
    // The path carries a file name so that the check below can tell that descending changes the
    // directory and nothing else.
    PathObject path = Dir(c.directory, "keep.txt");
    path.AppendDirectory(c.subfolder);
    EXPECT_EQ(path.GetDirectory(), c.expected) << c.directory << " + " << c.subfolder;
    EXPECT_EQ(path.GetFileName(), "keep.txt");
  }
}

TEST(PathObjectTest, ParentDirectoryDropsTheLastComponentAndTheFileName) {
  const TextCase cases[] = {
      {"C:\\A\\B", "C:\\A"},
      {"C:\\A", "C:"},
      {"C:", "C:"},
      {"D:\\Drivers\\Win", "D:\\Drivers"},
      {"\\\\srv\\share\\x", "\\\\srv\\share"},
      {"relative\\dir", "relative"},
      {"alone", ""},
      {"C:\\Program Files\\My.App", "C:\\Program Files"},
  };
  for (const TextCase& c : cases) {
    // The input has a file name here, yet "C:\A\B" gives "C:\A": the name is dropped in addition
    // to the last directory component, not instead of it. A bare drive is its own parent, and a
    // single relative name has an empty one.
    PathObject parent = Dir(c.input, "file.txt").ParentDirectory();
    EXPECT_EQ(parent.GetDirectory(), c.expected) << c.input;
    EXPECT_FALSE(parent.HasFileName()) << c.input;
  }
  // The source is not changed.
  PathObject source = Dir("C:\\A\\B", "f");
  // The result is thrown away on purpose. Going up returns a new path, so a caller that ignores
  // the result has not moved.
  source.ParentDirectory();
  EXPECT_EQ(source.FullPath(), "C:\\A\\B\\f");
}

TEST(PathObjectTest, ParentDirectoryOfAnEmptyDirectoryIsEmpty) {
  PathObject parent = Dir("", "file.txt").ParentDirectory();
  EXPECT_FALSE(parent.HasDirectory());
  EXPECT_FALSE(parent.HasFileName());
}

TEST(PathObjectTest, SetFromFullPathSplitsIntoDirectoryAndFileName) {
  const struct {
    const char* input;
    const char* directory;
    const char* fileName;
  } cases[] = {
      {"C:\\Windows\\system32\\CorFiles.usr", "C:\\Windows\\system32", "CorFiles.usr"},
      {" \tC:\\Dir\\file.txt \r\n", "C:\\Dir", "file.txt"},  // blanks at both ends go
      {"C:\\Temp\\", "C:\\Temp", ""},                           // a directory
      {"C:/Temp/sub/a.b.c", "C:\\Temp\\sub", "a.b.c"},
      {"C:\\dir.ext\\name", "C:\\dir.ext", "name"},
      {"file.txt", "", "file.txt"},
      {"C:", "C:", ""},
      {"C:\\", "C:", ""},
      {"C:file.txt", "C:", "file.txt"},
      {"D:\\Drivers\\Win\\setup.exe", "D:\\Drivers\\Win", "setup.exe"},
  };
  for (const auto& c : cases) {
    // Both parts are filled beforehand, so a part that the input lacks must be overwritten with
    // nothing. "file.txt" has to clear "X:\old", and "C:\Temp\" has to clear "old.txt".
    PathObject path = Dir("X:\\old", "old.txt");
    EXPECT_TRUE(path.SetFromFullPath(c.input)) << c.input;
    EXPECT_EQ(path.GetDirectory(), c.directory) << c.input;
    EXPECT_EQ(path.GetFileName(), c.fileName) << c.input;
  }
}

TEST(PathObjectTest, SetFromFullPathOfEmptyOrBlankTextChangesNothing) {
  for (const char* text : {"", " ", " \t\r\n\v\f "}) {
    // The path is built anew for each text, so a change made by one blank input cannot hide behind
    // the next.
    PathObject path = Dir("X:\\old", "old.txt");
    EXPECT_FALSE(path.SetFromFullPath(text));
    EXPECT_EQ(path.FullPath(), "X:\\old\\old.txt");
  }
}

// Parts longer than the run-time's part sizes are refused instead of being cut
// short into another, shorter path.
TEST(PathObjectTest, OverlongPartsAreRefusedNotCut) {
  // 3 + 300 = 303 characters, well over the 255 that the fitting case below uses.
  const std::string longFolder = "C:\\" + std::string(300, 'a');
  PathObject path = Dir("X:\\old", "old.txt");
  // Both refusals work on the same object, first for the directory and then for the name. The old
  // path must still be whole after the two, with neither part replaced.
  EXPECT_FALSE(path.SetFromFullPath(longFolder + "\\file.txt"));
  EXPECT_FALSE(path.SetFromFullPath("C:\\dir\\" + std::string(300, 'n') + ".txt"));
  EXPECT_EQ(path.FullPath(), "X:\\old\\old.txt");

  // Going up has no result to report failure with, so an overlong directory gives an empty parent
  // instead of a shortened one.
  PathObject parent = Dir((longFolder + "\\b").c_str()).ParentDirectory();
  EXPECT_FALSE(parent.HasDirectory());

  // The longest parts that fit still split.
  const std::string folder = "C:\\" + std::string(253, 'f') + "\\";  // 255 characters
  const std::string name = std::string(251, 'n') + ".txt";           // 255 characters
  // The 255 of the folder leaves out the drive: one backslash, 253 letters and the closing
  // backslash. With "C:" the string is 257 long. The name reaches 255 as 251 letters plus ".txt".
  EXPECT_TRUE(path.SetFromFullPath(folder + name));
  EXPECT_EQ(path.GetDirectory(), "C:\\" + std::string(253, 'f'));
  EXPECT_EQ(path.GetFileName(), name);
  EXPECT_EQ(Dir((folder + "x").c_str()).ParentDirectory().GetDirectory(), "C:\\" + std::string(253, 'f'));
}

TEST(PathObjectTest, CopyKeepsBothParts) {
  PathObject original = Dir("C:\\A", "b.txt");
  PathObject copy(original);
  PathObject assigned;
  assigned = original;
  // The original changes only after both copies are made, so a copy that shared its text with the
  // original would show "other".
  original.SetFileName("other");
  EXPECT_EQ(copy.FullPath(), "C:\\A\\b.txt");
  EXPECT_EQ(assigned.FullPath(), "C:\\A\\b.txt");
}

// These tests need real files and folders in the scratch directory; the ones above work on text
// alone.
class PathObjectFileTest : public MachineTest {};

TEST_F(PathObjectFileTest, ExistsNeedsAFileNameAndAnExistingFullPath) {
  ASSERT_TRUE(testing_support::WriteBytes(Scratch("here.txt"), "x"));
  // Serves the case further down where a folder's name is given in place of a file name.
  ASSERT_TRUE(CreateDirectoryA(Scratch("sub").c_str(), nullptr));

  EXPECT_TRUE(Dir(ScratchDir().c_str(), "here.txt").Exists());
  EXPECT_TRUE(Dir(ScratchDir().c_str(), "HERE.TXT").Exists());  // Windows names ignore case
  EXPECT_FALSE(Dir(ScratchDir().c_str(), "missing.txt").Exists());
  EXPECT_FALSE(Dir((ScratchDir() + "\\nowhere").c_str(), "here.txt").Exists());
  // A folder named as the file counts: only the attributes are asked.
  EXPECT_TRUE(Dir(ScratchDir().c_str(), "sub").Exists());
  // An existing directory without a file name does not.
  EXPECT_FALSE(Dir(ScratchDir().c_str()).Exists());
  EXPECT_FALSE(Dir("").Exists());
}
