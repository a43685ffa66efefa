// Every text argument of every narrow export read as the caller's string
// table holds it when the pointer is a string number: the call does exactly
// what it does with the text itself.
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ExportTest.h"

using testing_support::FileExists;

namespace {

// The texts of the table (strings.rc on Windows, the stand-in's table here).
struct TableString {
  unsigned id;
  const char* text;
};
const TableString kComponent = {101, "Printer"};
const TableString kPath = {102, "C:\\Strings\\from-table.dll"};
const TableString kRegistry = {105, "HKLM\\Software\\Table"};
const TableString kBrand = {106, "Corvane"};
const TableString kDriver = {107, "Table Laser 5"};

// What a call left: its result, a list it returned and the logs' bytes.
using Outcome = CallOutcome;

const CorLogLibrary& L() { return CorLogLibrary::Get(); }

void TakeList(Outcome& outcome, char* list) {
  outcome.listIsNull = list == nullptr;
  if (list != nullptr) outcome.list = list;
  L().CorLogFree(list);
}

class StringNumberTest : public ExportTest {
 protected:
  void SetUp() override {
    ExportTest::SetUp();
#ifndef _WIN32
    for (const TableString& s : {kComponent, kPath, kRegistry, kBrand, kDriver})
      standin::SetStringResource(s.id, s.text);
#endif
  }
  void TearDown() override {
#ifndef _WIN32
    standin::ClearStringResources();
#endif
    ExportTest::TearDown();
  }

  // A log the queries have an answer in: the component below "Install" with
  // a file, a driver of the brand and one without a brand.
  static void Seed() {
    ASSERT_EQ(L().AddAnyItem("Install", kComponent.text, CORLOG_ITEM_COMPONENT, nullptr), 1);
    ASSERT_EQ(L().AddFile(kComponent.text, "C:\\seed.txt"), 1);
    ASSERT_EQ(L().AddDriverName(kDriver.text, kBrand.text), 1);
    ASSERT_EQ(L().AddDriverNameEx("Unbranded 1", nullptr, 1), 1);
  }

  static Outcome Run(const std::function<void(Outcome&)>& call) { return RunOnSeededLogs(Seed, call); }
};

// One text argument of one export: the call with that argument in its place
// (the others given as texts) and the table's string it is tried with.
struct Argument {
  const char* name;
  TableString string;
  std::function<void(Outcome&, const char*)> call;
};

std::vector<Argument> EveryTextArgument() {
  const char* c = kComponent.text;
  const char* p = kPath.text;
  const char* r = kRegistry.text;
  const char* b = kBrand.text;
  const char* d = kDriver.text;
  return {
      {"AddFile component", kComponent, [=](Outcome& o, const char* t) { o.result = L().AddFile(t, p); }},
      {"AddFile item", kPath, [=](Outcome& o, const char* t) { o.result = L().AddFile(c, t); }},
      {"AddDirectory component", kComponent, [=](Outcome& o, const char* t) { o.result = L().AddDirectory(t, p); }},
      {"AddDirectory item", kPath, [=](Outcome& o, const char* t) { o.result = L().AddDirectory(c, t); }},
      {"AddRegistry component", kComponent, [=](Outcome& o, const char* t) { o.result = L().AddRegistry(t, r); }},
      {"AddRegistry item", kRegistry, [=](Outcome& o, const char* t) { o.result = L().AddRegistry(c, t); }},
      {"AddWholeRegistryKey component", kComponent,
       [=](Outcome& o, const char* t) { o.result = L().AddWholeRegistryKey(t, r); }},
      {"AddWholeRegistryKey item", kRegistry,
       [=](Outcome& o, const char* t) { o.result = L().AddWholeRegistryKey(c, t); }},
      {"AddAnyItem component", kComponent,
       [=](Outcome& o, const char* t) { o.result = L().AddAnyItem(t, p, CORLOG_ITEM_START_LINK, b); }},
      {"AddAnyItem item", kPath,
       [=](Outcome& o, const char* t) { o.result = L().AddAnyItem(c, t, CORLOG_ITEM_START_LINK, b); }},
      {"AddAnyItem brand", kBrand,
       [=](Outcome& o, const char* t) { o.result = L().AddAnyItem(c, p, CORLOG_ITEM_START_LINK, t); }},
      {"AddDriverName driverName", kDriver, [=](Outcome& o, const char* t) { o.result = L().AddDriverName(t, b); }},
      {"AddDriverName brand", kBrand, [=](Outcome& o, const char* t) { o.result = L().AddDriverName("New 2", t); }},
      {"AddDriverNameEx driverName", kDriver,
       [=](Outcome& o, const char* t) { o.result = L().AddDriverNameEx(t, b, 1); }},
      {"AddDriverNameEx brand", kBrand,
       [=](Outcome& o, const char* t) { o.result = L().AddDriverNameEx(d, t, 1); }},
      {"IsInstalled component", kComponent, [=](Outcome& o, const char* t) { o.result = L().IsInstalled(t); }},
      {"GetAllDriverNames brand", kBrand,
       [=](Outcome& o, const char* t) { TakeList(o, L().GetAllDriverNames(t)); }},
      {"GetAllDriverNamesEx brand", kBrand,
       [=](Outcome& o, const char* t) { TakeList(o, L().GetAllDriverNamesEx(t, 1)); }},
  };
}

}  // namespace

TEST_F(StringNumberTest, EveryTextArgumentOfEveryNarrowExportTakesAStringNumber) {
  for (const Argument& argument : EveryTextArgument()) {
    SCOPED_TRACE(argument.name);
    Outcome byText = Run([&](Outcome& o) { argument.call(o, argument.string.text); });
    Outcome byNumber =
        Run([&](Outcome& o) { argument.call(o, CorLogLibrary::StringNumber(argument.string.id)); });
    // The empty text does something else: the argument is seen to count.
    Outcome empty = Run([&](Outcome& o) { argument.call(o, ""); });
    ExpectSameOutcome(byNumber, byText);
    EXPECT_FALSE(empty == byText);
  }
}
