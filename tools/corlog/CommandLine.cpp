/*
 * Turns the argument vector into a ToolOptions, or into one error line with a short usage. Define
 * builds the CLI11 parser once, with options bound to fields of parsed_; Parse resets those
 * fields, runs the parser, and copies them to the caller only when the line is accepted. Rules
 * that cover two arguments, such as ITEM or --from but not both, sit in subcommand callbacks that
 * throw the parser's own error types. When parsing fails, Subcommand, OptionHint and
 * TopLevelMistake walk the raw arguments again to find a more helpful message than the parser's.
 */
#include "corlog/CommandLine.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "CorLog.h"
#include "common/CStdString.h"
#include "corlog/ExitStatus.h"
#include "exports/Version.h"
#ifndef _WIN32
#include "winapi/StandIn.h"
#endif

// The index is the item type number, which ParseItemType returns as it counts, so the order must
// not change and a new name can only go just before the nullptr that ends the loops. "key" at
// index 4 is type 4, the same number as in kAddFooter.
const char* const CommandLine::kTypeNames[] = {
    "component", "file", "directory", "registry", "key", "start-link", "start-folder", "special", nullptr,
};

namespace {

const char kDescription[] =
    "corlog: record into, query, show and tidy the machine-wide install log of CorLog.dll.\n"
    "corlog links the library in: it needs no CorLog.dll beside it. The log is CorFiles.ulf\n"
    "in the Windows system folder, with CorFiles.usr beside it while recordings wait for\n"
    "the next query to merge them. `corlog SUBCOMMAND --help` (or /?) describes a\n"
    "subcommand: what it does, whether it changes the log, and its options.";

// The end of every help: how to pass a text that looks like an option, then
// the exit statuses.
const char kDashDash[] =
    "A COMPONENT, ITEM or NAME that starts with \"-\" (or is \"/?\") goes after \"--\", which\n"
    "ends the options: corlog add-file App -- -notes.txt";

// Whether each subcommand changes the log, said in its --help.
const char kRecords[] =
    "Changes the log: records into the recording log CorFiles.usr in the Windows system\n"
    "folder, which the next query merges into CorFiles.ulf.";
const char kConsolidates[] =
    "Changes the log files, not what they hold: as the library's queries do, it first\n"
    "consolidates, merging CorFiles.usr and the legacy log into CorFiles.ulf and removing\n"
    "them (so CorFiles.usr becomes part of CorFiles.ulf).";
const char kReadsOnly[] =
    "Changes nothing: reads the log as the next query would consolidate it.";

const char kShowFooter[] =
    "Changes nothing. Shows the log as the next query would consolidate it (the consolidated log, the\n"
    "recording log and the legacy log merged in memory; nothing is written or deleted):\n"
    "the component tree below \"Install\" with each component's brands and items, then\n"
    "the driver lists by brand. COMPONENT limits the view to that component's subtree;\n"
    "--brand limits it to what was recorded under that brand.";

const char kAddFooter[] =
    "Item types (--type, by number or name), and the section of COMPONENT each writes:\n"
    "  0 component     links ITEM as a child component: ITEM= in [COMPONENT]\n"
    "  1 file          ITEM=1 in [COMPONENT_Files]\n"
    "  2 directory     ITEM=2 in [COMPONENT_Files]\n"
    "  3 registry      ITEM=1 in [COMPONENT_Reg] (a registry entry: ROOT\\key\\value)\n"
    "  4 key           ITEM=2 in [COMPONENT_Reg] (a whole registry key)\n"
    "  5 start-link    ITEM=1 in [COMPONENT_Start]\n"
    "  6 start-folder  ITEM=2 in [COMPONENT_Start]\n"
    "  7 special       ITEM= in [COMPONENT_Special]\n"
    "AddAnyItem records a special item, as 7, for every other number (8 too).\n"
    "Under a brand each section name ends in \",QUALIFIER\" ([COMPONENT_Files,TARN_ZuzeDU];\n"
    "Corvane_ZuzeDU, OEM_ZuzeDU for Generic and OEM, ZEB_ZuzeDU, TARN_ZuzeDU, any other\n"
    "brand as it is), except for a shared component and for \"Install\", the root:\n"
    "a link below Install is the same with or without a brand. `installed` follows\n"
    "only the unbranded links: a child linked under a brand below another component\n"
    "is not installed; link it without --brand (its items may still have one).";

const char kOwnerFooter[] =
    "Prints one line per recorded item found: COMPONENT (brand B): KIND ITEM, the item as\n"
    "recorded. ITEM and PATTERN are compared in one form with what the log holds: \"/\"\n"
    "as \"\\\", doubled separators as one, a separator at the end dropped, registry roots\n"
    "by either name (HKLM or HKEY_LOCAL_MACHINE, HKCU, HKCR, HKU, HKCC), letters A-Z in\n"
    "either case. In PATTERN \"*\" stands for any characters (\"\\\" too), \"?\" for one; a\n"
    "PATTERN without them finds every item that holds it: --match studio.exe.\n"
    "Exit status 1 when an ITEM or PATTERN finds nothing (said on stderr, unless -q).";

const char kFromHelp[] = "Record the items of FILE, one a line (- for the standard input), in one cycle";

const char kRecordFooter[] =
    "Each line of FILE is TYPE<TAB>COMPONENT<TAB>ITEM or TYPE<TAB>COMPONENT<TAB>ITEM<TAB>BRAND,\n"
    "TYPE as add --type takes it, or driver (driver-new: the second list) with an empty\n"
    "COMPONENT and the driver name as ITEM. Empty lines and lines starting with # are\n"
    "skipped. FILE may be UTF-8 (with or without its mark), UTF-16 LE with its mark, or\n"
    "ANSI; valid UTF-8 without a mark is read as UTF-8. All lines are recorded in one\n"
    "cycle, or none: a line that is malformed or refused fails the call (exit status 2),\n"
    "naming its line number, and nothing is recorded.";

// An empty --from names no list.
CLI::Validator NonEmpty() {
  // A CLI11 validator accepts by returning an empty string and refuses by returning the message.
  // "-" passes here, as it is not empty.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return text.empty() ? std::string("an empty name is no list (- reads the standard input)") : std::string();
      },
      "");
}

// A subcommand's own footer, then what every help ends with.
std::string Footer(const std::string& own) {
  return own + "\n\n" + kDashDash + "\n\n" + ExitStatus::kHelp;
}

// Builds the names from kTypeNames, so help and error texts follow the table: "component, file,
// directory" and so on up to "special".
std::string TypeList() {
  std::string list;
  for (const char* const* name = CommandLine::kTypeNames; *name != nullptr; ++name) {
    if (!list.empty()) list += ", ";
    list += *name;
  }
  return list;
}

// One line, whatever the parser's message holds.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// What a subcommand refused before it began leaves undone, as its own
// failures say it.
const char* NothingDone(ToolOptions::Command command) {
  using Command = ToolOptions::Command;
  // The default is for the recording commands, so a new command that only reads or removes needs a
  // case of its own here.
  switch (command) {
    case Command::Installed:
    case Command::Drivers:
      return "nothing was answered";
    case Command::Show:
    case Command::List:
    case Command::Owner:
    case Command::Verify:
      return "nothing is shown";
    case Command::Remove:
    case Command::Uninstall:
      return "nothing was removed";
    default:
      return "nothing was recorded";
  }
}

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

// The parser's messages in the tool's one style: lower case, arguments in
// double quotes.
std::string Restyle(std::string message) {
  // The singular and plural messages are tried first, since both carry the user's own words, which
  // the later searches and the lower-casing must not touch.
  const std::string oneExtra = "The following argument was not expected: ";
  const std::string extras = "The following arguments were not expected: ";
  if (StartsWith(message, oneExtra)) return "unexpected argument \"" + message.substr(oneExtra.size()) + "\"";
  if (StartsWith(message, extras)) {
    // The parser names them last first: they are given in the order of the line.
    std::string list;
    std::string rest = message.substr(extras.size());
    // Each word goes in front of the list built so far: "b a" gives "b" first and then "a" "b".
    // Two spaces in a row give an empty piece, which is skipped, and the loop ends once start
    // passes the end of rest.
    size_t start = 0;
    while (start <= rest.size()) {
      size_t end = rest.find(' ', start);
      if (end == std::string::npos) end = rest.size();
      if (end > start) list = "\"" + rest.substr(start, end - start) + "\"" + (list.empty() ? "" : " ") + list;
      start = end + 1;
    }
    return "unexpected arguments " + list;
  }
  // "--brand: At Most 1 required but received 2"
  const size_t atMost = message.find(": At Most 1 required but received ");
  if (atMost != std::string::npos) return message.substr(0, atMost) + ": given more than once";
  // "--type: 1 required TYPE missing"
  const size_t required = message.find(": 1 required ");
  // The text must also end in " missing" (8 characters), and 13 is the length of ": 1 required ".
  // In the example above, required is 6, the name starts at 19 and, with 31 characters in all, is
  // 31 - 8 - 19 = 4 long: "--type needs a value (TYPE)".
  if (required != std::string::npos && message.size() > 8 && message.compare(message.size() - 8, 8, " missing") == 0) {
    const size_t nameStart = required + 13;
    return message.substr(0, required) + " needs a value (" +
           message.substr(nameStart, message.size() - 8 - nameStart) + ")";
  }
  // A second capital marks a name, which stays: "COMPONENT is required" is kept, while "A
  // subcommand is required" becomes "a subcommand is required".
  if (!message.empty() && message[0] >= 'A' && message[0] <= 'Z' &&
      (message.size() < 2 || !(message[1] >= 'A' && message[1] <= 'Z')))
    message[0] = static_cast<char>(message[0] - 'A' + 'a');
  return message;
}

}  // namespace

// Define hands the parser references to parsed_ and typeText_ and callbacks that hold this, so the
// object has to stay at one address for as long as the parser is used.
CommandLine::CommandLine() { Define(); }

// The tool shares its version with the library; the library's is asked of
// the library itself.
std::string CommandLine::VersionText() {
  return std::string("corlog ") + kToolVersion + "\nCorLog.dll " + CORLOG_VERSION_TEXT +
         " (GetDllVersion: " + std::to_string(GetDllVersion()) + ")";
}

const char CommandLine::kToolVersion[] = CORLOG_VERSION_TEXT;

CommandLine::~CommandLine() = default;

// Tries the names first, in either case, then a whole decimal number in range: "Registry" and "3"
// both give 3. type is written only on success.
bool CommandLine::ParseItemType(const std::string& text, int32_t& type) {
  for (int i = 0; kTypeNames[i] != nullptr; ++i) {
    if (CStdString(text).EqualsNoCase(kTypeNames[i])) {
      type = i;
      return true;
    }
  }
  if (text.empty()) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it, so an old error would look like a new
  // one.
  errno = 0;
  long long value = std::strtoll(begin, &end, 10);
  // Refuses a number too large for long long, a text with no digits, one with anything after them
  // ("3x"), and a leading space, which strtoll itself would skip.
  if (errno != 0 || end == begin || *end != '\0' || CStdString::IsSpace(text[0])) return false;
  // The log knows nine types; the DLL records any other number as a special
  // item, which a mistyped number would silently become.
  if (value < kFirstItemType || value > kLastItemType) return false;
  type = static_cast<int32_t>(value);
  return true;
}

std::string CommandLine::ItemTypeChoices() {
  return "a number from " + std::to_string(kFirstItemType) + " to " + std::to_string(kLastItemType) +
         ", or one of " + TypeList();
}

// Declares the options and subcommands once, from the constructor. The helper lambdas capture
// locals by reference and end with this method; the callbacks they register run later, during the
// parse, and so capture by value what they need.
void CommandLine::Define() {
  app_ = std::make_unique<CLI::App>(kDescription, "corlog");
  CLI::App& app = *app_;
  // Requires one subcommand and takes no second, so a component may bear a subcommand's name: in
  // "corlog show list", list is COMPONENT.
  app.require_subcommand(1);
  // Set before the subcommands are added: each takes them over. "/x" is an
  // item (a path), never an option, on every platform; "/?" is the help.
  app.footer(std::string(kDashDash) + "\n\n" + ExitStatus::kHelp);
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", [] { return VersionText(); }, "Print the versions of corlog and CorLog.dll");
  app.option_defaults()->always_capture_default(false);
  app.add_option("--debug-log", parsed_.debugLog, "Append the library's diagnostic lines to FILE")
      ->type_name("FILE");
#ifndef _WIN32
  app.add_option("--machine", parsed_.machine,
                 std::string("Root folder of the simulated Windows machine (default: $CORLOG_MACHINE, "
                             "else ") + standin::kDefaultMachineRoot + ")")
      ->type_name("DIR")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return text.empty() ? std::string("an empty folder name is not a machine") : std::string();
          },
          ""));
#endif

  using Command = ToolOptions::Command;
  auto addSubcommand = [&](const char* name, const char* description, Command command) {
    CLI::App* sub = app.add_subcommand(name, description);
    sub->fallthrough();  // the tool's own options may follow the subcommand
    // Sets command once the subcommand has been parsed. A subcommand holds one such callback, so a
    // later sub->callback replaces this one and has to set command itself, as itemOrList, remove
    // and owner do.
    sub->callback([this, command] { parsed_.command = command; });
    return sub;
  };
  // --from FILE stands in for the item: one item a line, all in one cycle.
  // The item itself is read as before, so "add-file C -" still records a
  // file named "-"; exactly one of the two is given.
  auto itemOrList = [&](CLI::App* sub, const char* name, std::string& target, const char* description,
                        Command command) {
    // Neither option is marked required, since each may stand in for the other; the callback below
    // checks the pair when both counts are final.
    CLI::Option* item = sub->add_option(name, target, description);
    CLI::Option* from = sub->add_option("--from", parsed_.from, kFromHelp)->type_name("FILE")->check(NonEmpty());
    const std::string itemName = name;
    // count() tells whether the argument was given at all, so an empty ITEM passes here and is
    // refused in Parse instead. The errors thrown come out of app_->parse and get the same
    // handling as the parser's own.
    sub->callback([this, command, item, from, itemName] {
      if (item->count() > 0 && from->count() > 0)
        throw CLI::ParseError("give " + itemName + " or --from, not both", CLI::ExitCodes::ExcludesError);
      if (item->count() == 0 && from->count() == 0) throw CLI::RequiredError(itemName);
      parsed_.command = command;
    });
  };
  auto componentAndItem = [&](CLI::App* sub, Command command) {
    // COMPONENT is added ahead of ITEM because positionals are filled in the order they are
    // declared.
    sub->add_option("COMPONENT", parsed_.component, "Component name")->required();
    itemOrList(sub, "ITEM", parsed_.item, "What was installed", command);
  };
  auto brandOption = [&](CLI::App* sub, const char* text) {
    // brandGiven keeps "--brand" with an empty text apart from no --brand at all, which
    // parsed_.brand alone could not show.
    return sub->add_option_function<std::string>(
                  "--brand",
                  [this](const std::string& brand) {
                    parsed_.brand = brand;
                    parsed_.brandGiven = true;
                  },
                  text)
        ->type_name("BRAND");
  };

  // A script that only tests the exit status asks for nothing on stdout.
  auto jsonOrQuiet = [&](CLI::App* sub) {
    // excludes makes --json with -q an error, as one asks for a document on stdout and the other
    // for nothing there.
    CLI::Option* json = sub->add_flag("--json", parsed_.json, "Write one JSON document instead of text");
    sub->add_flag("-q,--quiet", parsed_.quiet, "Write nothing on stdout: the exit status alone")->excludes(json);
  };

  // The four plain recordings take no brand: the library records them under
  // none. add --type records the same kinds under a brand.
  auto plainRecording = [&](const char* name, const char* description, Command command, const char* type) {
    CLI::App* sub = addSubcommand(name, description, command);
    // componentAndItem replaces the callback that addSubcommand set, which is why it is given
    // command again. type goes into the footer's text only.
    componentAndItem(sub, command);
    sub->footer(Footer(std::string(kRecords) + "\nRecords without a brand; under a brand: corlog add --type " + type +
                       " --brand BRAND COMPONENT ITEM."));
  };
  plainRecording("add-file", "Record a file of a component (AddFile)", Command::AddFile, "file");
  plainRecording("add-dir", "Record a directory of a component (AddDirectory)", Command::AddDirectory,
                 "directory");
  plainRecording("add-reg", "Record a registry entry of a component (AddRegistry)", Command::AddRegistry,
                 "registry");
  plainRecording("add-key", "Record a whole registry key of a component (AddWholeRegistryKey)", Command::AddKey,
                 "key");

  CLI::App* add = addSubcommand(
      "add", "Record an item of any type under a brand (AddAnyItem); type component links ITEM as a child",
      Command::Add);
  componentAndItem(add, Command::Add);
  const std::string types = TypeList();
  // The text goes to typeText_ and is only checked here; Parse turns it into parsed_.type
  // afterwards with the same ParseItemType, so what this accepts it will convert.
  add->add_option("--type", typeText_, "Item type: a number or one of " + types)
      ->type_name("TYPE")
      ->required()
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            int32_t type = 0;
            if (ParseItemType(text, type)) return std::string();
            return "unknown item type \"" + text + "\" (" + ItemTypeChoices() + ")";
          },
          ""));
  brandOption(add, "Brand (Corvane, Generic, OEM, ZEB, TARN or any other text)");
  add->footer(Footer(std::string(kAddFooter) + "\n\n" + kRecords));

  CLI::App* addDriver =
      addSubcommand("add-driver", "Record a printer driver of a brand (AddDriverNameEx)", Command::AddDriver);
  // The driver name is stored in parsed_.component, not in parsed_.item, and --from can replace it
  // as it can an ITEM.
  itemOrList(addDriver, "NAME", parsed_.component, "Driver name", Command::AddDriver);
  brandOption(addDriver, "Brand (Corvane, Generic, OEM, ZEB, TARN or any other text)");
  addDriver->add_flag("--new-list", parsed_.newList, "Record into the second driver list (DriverListNew)");
  addDriver->footer(Footer(kRecords));

  CLI::App* record = addSubcommand(
      "record", "Record the lines of a list, of any kinds, components and brands, in one cycle", Command::Record);
  record->footer(Footer(std::string(kRecordFooter) + "\n\n" + kRecords));
  record->add_option("--from", parsed_.from, kFromHelp)->type_name("FILE")->required()->check(NonEmpty());

  CLI::App* installed = addSubcommand(
      "installed", "Ask whether a component lies below \"Install\" (IsInstalled): prints yes or no",
      Command::Installed);
  installed->add_option("COMPONENT", parsed_.component, "Component name")->required();
  jsonOrQuiet(installed);
  installed->footer(Footer(kConsolidates));

  CLI::App* drivers = addSubcommand(
      "drivers", "List the printer drivers of a brand, one a line (GetAllDriverNamesEx)", Command::Drivers);
  // Must be given but may be empty: the check for empty texts in Parse looks at positionals only.
  brandOption(drivers, "Brand (may be empty: the drivers recorded without a brand)")->required();
  // One name for the second list everywhere; --with-new-list, its first name
  // here, stays for the scripts that use it.
  drivers->add_flag("--new-list,--with-new-list", parsed_.newList,
                    "Also list the second driver list (DriverListNew); --with-new-list is the same");
  drivers->footer(Footer(kConsolidates));
  drivers->add_flag("--json", parsed_.json, "Write one JSON document instead of text");

  CLI::App* show = addSubcommand("show", "Show what the log holds, without changing it", Command::Show);
  show->footer(Footer(kShowFooter));
  show->add_option("COMPONENT", parsed_.component, "Show only this component's subtree");
  brandOption(show, "Show only what was recorded under this brand");
  show->add_flag("--json", parsed_.json, "Write one JSON document instead of text");

  CLI::App* remove = addSubcommand(
      "remove", "Forget a component once its own uninstaller has removed it (under the log lock)", Command::Remove);
  remove->footer(Footer(
      "Changes the log: consolidates it, then unlinks COMPONENT from every parent and drops its sections\n"
      "(of every brand, or only of --brand), and so for the child components that this\n"
      "leaves uninstalled or that the tree no longer reaches; a child that another\n"
      "installed component links stays. Driver lists belong to brands: only the drivers\n"
      "named with --driver are taken out of them (of every brand, or only of --brand).\n"
      "Prints what was removed."));
  // COMPONENT may be left out when only drivers are to go: an uninstaller
  // that has removed its component takes its driver out afterwards.
  CLI::Option* removeComponent = remove->add_option("COMPONENT", parsed_.component, "Component name");
  brandOption(remove, "Remove only what was recorded under this brand");
  remove->add_flag("--dry-run", parsed_.dryRun, "Print what would be removed, change nothing");
  // parsed_.drivers collects one name per --driver: "--driver A --driver B App" gives A and B, and
  // App is left for COMPONENT.
  CLI::Option* removeDriver =
      remove->add_option("--driver", parsed_.drivers, "Also take this driver out of the driver lists (repeatable)")
      ->type_name("NAME")
      ->allow_extra_args(false)  // one name each time, so that COMPONENT may follow
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  remove->add_flag("--json", parsed_.json, "Write one JSON document instead of text");
  // Replaces the callback from addSubcommand, since neither argument can be marked required alone:
  // "remove --driver X" and "remove App" are both complete, a bare "remove" is not and is reported
  // as lacking COMPONENT.
  remove->callback([this, removeComponent, removeDriver] {
    if (removeComponent->count() == 0 && removeDriver->count() == 0) throw CLI::RequiredError("COMPONENT");
    parsed_.command = Command::Remove;
  });

  CLI::App* uninstall = addSubcommand(
      "uninstall", "Remove a component's files, folders, registry items and Start-menu entries, then its record",
      Command::Uninstall);
  uninstall->footer(Footer(
      "Changes this machine and the log. Under the log lock: takes what `remove` would take (the component, of every brand or\n"
      "only of --brand, and the children that this leaves uninstalled) and removes its items\n"
      "from this machine: Start-menu links, files, registry entries, whole registry keys,\n"
      "then directories and Start-menu folders once they are empty. An item that another\n"
      "component which stays recorded too is kept; a file counted in SharedDLLs loses one\n"
      "from its count and goes when none is left; a file in use is deleted at the next\n"
      "start of Windows. Items that are not absolute paths, hold \"..\", or name a protected\n"
      "place (a drive root, the Windows or system folders, Program Files, ProgramData,\n"
      "Users, a profile, the Start menu's Programs; registry roots, their direct keys, the\n"
      "Run keys and above) are refused. What could not be removed stays recorded.\n"
      "Prints one line per item, then the counts."));
  uninstall->add_option("COMPONENT", parsed_.component, "Component name")->required();
  brandOption(uninstall, "Remove only what was recorded under this brand");
  uninstall->add_flag("--dry-run", parsed_.dryRun, "Print what would be done, change nothing");
  uninstall->add_flag("--json", parsed_.json, "Write one JSON document instead of text");

  CLI::App* owner = addSubcommand(
      "owner", "Name the components that recorded these items (files, folders, registry, any kind)",
      Command::Owner);
  // One call can give several ITEM texts, and ArgumentName relies on that open count to name each
  // of them ITEM.
  CLI::Option* ownerItems =
      owner->add_option("ITEM", parsed_.items, "A recorded item: a path, a registry path, a driver...");
  CLI::Option* ownerMatches =
      owner->add_option("--match", parsed_.matches, "Every recorded item that PATTERN matches (repeatable)")
          ->type_name("PATTERN")
          ->allow_extra_args(false)
          ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  owner->add_flag("--json", parsed_.json, "Write one JSON document instead of text");
  owner->add_flag("-q,--quiet", parsed_.quiet, "Print nothing: the exit status alone answers");
  // ITEM and --match may be given together; only a call with neither is refused.
  owner->callback([this, ownerItems, ownerMatches] {
    if (ownerItems->count() == 0 && ownerMatches->count() == 0) throw CLI::RequiredError("ITEM or --match");
    parsed_.command = Command::Owner;
  });
  owner->footer(Footer(std::string(kOwnerFooter) + "\n\n" + kReadsOnly));

  // Has neither COMPONENT nor --brand: "list --brand X" fails, and OptionHint names the
  // subcommands that take it.
  CLI::App* list = addSubcommand(
      "list", "List every component of the log: installed or not, brands, item counts", Command::List);
  list->add_flag("--json", parsed_.json, "Write one JSON document instead of text");
  list->footer(Footer(kReadsOnly));

  CLI::App* verify = addSubcommand(
      "verify", "Check that the recorded files, folders and registry entries still exist", Command::Verify);
  verify->add_option("COMPONENT", parsed_.component, "Check only this component");
  jsonOrQuiet(verify);
  verify->footer(Footer(kReadsOnly));
}

namespace {

// The arguments with the Windows ways of asking for help ("/?", "-?") read as
// --help; after "--" every argument is a text of its own.
std::vector<std::string> WithWindowsHelp(int argc, const char* const* argv) {
  // Works on copies, leaving argv as it was. The scan starts at 1 to pass over the program name
  // and ends at "--", so "add-file App -- /?" keeps "/?" as its ITEM.
  std::vector<std::string> args(argv, argv + argc);
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--") break;
    if (args[i] == "/?" || args[i] == "-?") args[i] = "--help";
  }
  return args;
}

// The name of an option as given: "--brand" of "--brand=X".
std::string OptionName(const std::string& arg) { return arg.substr(0, arg.find('=')); }

// A lone "-" is a text, since it can stand for the standard input or a file name. "--" does count
// as an option, so a walk that treats it as the end of the options must test for it first.
bool LooksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

}  // namespace

// Finds the first word that names a subcommand, passing over the tool's own options and their
// values. Returns nullptr when "--" comes first or no word fits, and then leaves *at as it was.
const CLI::App* CommandLine::Subcommand(const std::vector<std::string>& args, size_t* at) const {
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") return nullptr;
    if (LooksLikeOption(arg)) {
      const CLI::Option* option = app_->get_option_no_throw(OptionName(arg));
      // A type size of 0 is a flag; other options take the next argument unless "=" already gave
      // the value. In "--debug-log show list", show is the file name and list the subcommand.
      if (option != nullptr && option->get_type_size() != 0 && arg.find('=') == std::string::npos) ++i;
      continue;
    }
    // A word that is no subcommand is a stray argument, as to the parser.
    for (const CLI::App* sub : app_->get_subcommands([](const CLI::App*) { return true; })) {
      if (sub->get_name() != arg) continue;
      if (at != nullptr) *at = i;
      return sub;
    }
  }
  return nullptr;
}

// Looks in the subcommand before the tool, the order in which fallthrough finds an option. sub may
// be null, which leaves the tool's own options.
const CLI::Option* CommandLine::FindOption(const CLI::App* sub, const std::string& name) const {
  const CLI::Option* option = sub != nullptr ? sub->get_option_no_throw(name) : nullptr;
  return option != nullptr ? option : app_->get_option_no_throw(name);
}

// Walks the line much as the parser does, to say which option or positional args[index] belongs
// to. With "corlog add-file App notes.txt", add-file is at 1, App takes COMPONENT, and index 3
// gives "ITEM". An argument that fits none is named by its number, as in "argument 5".
std::string CommandLine::ArgumentName(const std::vector<std::string>& args, size_t index,
                                      std::string* subcommand) const {
  size_t at = 0;
  const CLI::App* sub = Subcommand(args, &at);
  if (subcommand != nullptr) *subcommand = sub != nullptr ? sub->get_name() : std::string();
  // Positionals come back in the order they were declared, which is the order in which words fill
  // them.
  std::vector<const CLI::Option*> positionals;
  if (sub != nullptr)
    positionals = sub->get_options([](const CLI::Option* option) { return option->get_positional(); });
  size_t positional = 0;
  bool texts = false;  // after "--"
  for (size_t i = 1; i < args.size() && i <= index; ++i) {
    const std::string& arg = args[i];
    if (sub != nullptr && i == at) continue;
    if (!texts && arg == "--") {
      texts = true;
      continue;
    }
    // After "--" an argument that starts with "-" goes on to the positionals below.
    if (!texts && LooksLikeOption(arg)) {
      const std::string name = OptionName(arg);
      // Ahead of the subcommand only the tool's own options count.
      const CLI::Option* option = FindOption(i > at ? sub : nullptr, name);
      if (i == index) return option != nullptr ? name : "an option";
      if (option != nullptr && option->get_type_size() != 0 && arg.find('=') == std::string::npos) {
        // Steps over the option's value, which is named by its option: for index 3 of "corlog show
        // --brand TARN" the answer is "--brand".
        if (++i == index) return name;
      }
      continue;
    }
    // Words with no subcommand, or ahead of it, belong to no positional and end up with their
    // number.
    if (sub == nullptr || i < at) continue;
    const CLI::Option* named = positional < positionals.size() ? positionals[positional] : nullptr;
    // A positional that takes any number of texts (owner's ITEM) names them all.
    if (named != nullptr && named->get_items_expected_max() <= 1) ++positional;
    if (i == index && named != nullptr) return named->get_name();
  }
  return "argument " + std::to_string(index);
}

// Explains the first option on the line that neither the subcommand nor the tool knows, or returns
// an empty text when there is none, so that Parse keeps the parser's own message. For "corlog list
// --dry-run", remove and uninstall have the option, giving "unexpected --dry-run: list takes no
// --dry-run (remove, uninstall do)".
std::string CommandLine::OptionHint(const CLI::App* sub, const std::vector<std::string>& args, size_t at) const {
  const std::string name = sub->get_name();
  for (size_t i = at + 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (!LooksLikeOption(arg)) continue;
    const std::string option = OptionName(arg);
    if (option == "-h" || option == "--help") continue;
    const CLI::Option* known = FindOption(sub, option);
    if (known != nullptr) {
      if (known->get_type_size() != 0 && arg.find('=') == std::string::npos) ++i;  // its value
      continue;
    }
    // Which other subcommands take it, and whether it takes a value there.
    std::string others;
    bool takesValue = false;
    // With a filter, get_subcommands lists the defined subcommands, used or not; without one, as
    // in Parse, it lists those found on the line.
    for (const CLI::App* other : app_->get_subcommands([](const CLI::App*) { return true; })) {
      const CLI::Option* there = other->get_option_no_throw(option);
      if (there == nullptr) continue;
      others += (others.empty() ? "" : ", ") + other->get_name();
      takesValue = takesValue || there->get_type_size() != 0;
    }
    std::string said = "unexpected " + arg;
    if (others.empty()) {
      said = "unexpected argument \"" + arg + "\"";
    } else if (takesValue && arg.find('=') == std::string::npos && i + 1 < args.size() &&
               !LooksLikeOption(args[i + 1])) {
      // Shows the value with its option, as in unexpected --brand "TARN"; the argument after a
      // flag is not its value and is left out.
      said += " \"" + args[i + 1] + "\"";
    }
    if (option == "--brand" && (name == "add-file" || name == "add-dir" || name == "add-reg" || name == "add-key")) {
      const char* type = name == "add-file" ? "file" : name == "add-dir" ? "directory" : name == "add-reg" ? "registry" : "key";
      return said + ": " + name + " records without a brand; under a brand: corlog add --type " + type +
             " --brand BRAND COMPONENT ITEM";
    }
    if (!others.empty()) return said + ": " + name + " takes no " + option + " (" + others + " do)";
    // No subcommand knows it, so it may be a name such as "-notes.txt", and the message shows
    // where that goes.
    return said + " (a text that starts with \"-\" goes after \"--\": corlog " + name + " ... -- " + arg + ")";
  }
  return std::string();
}

// Returns kRun when the caller should carry out options, 0 after help or version text, and
// kRefused after an error was written to err. options is assigned only in the first case.
int CommandLine::Parse(int argc, const char* const* argv, ToolOptions& options, std::ostream& out,
                       std::ostream& err) {
  // The parser writes through references into these fields, so they are reset in place and a
  // second Parse keeps nothing from the first.
  parsed_ = ToolOptions();
  typeText_.clear();
  const std::vector<std::string> args = WithWindowsHelp(argc, argv);
  // The pointers refer to the strings in args, which stays alive and unchanged until the parser
  // returns.
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());
  try {
    app_->parse(static_cast<int>(pointers.size()), pointers.data());
  } catch (const CLI::ParseError& e) {
    // CLI11 also reports --help and --version by throwing, with the exit code Success; exit then
    // prints the text to out.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app_->exit(e, out, err);  // --help
      return 0;
    }
    std::string message = Restyle(e.what());
    size_t at = 0;
    const CLI::App* sub = Subcommand(args, &at);
    // With no subcommand the mistake is at the top level; otherwise an unknown option, if the line
    // has one, takes the place of the parser's message.
    if (sub == nullptr) {
      message = TopLevelMistake(args, message);
    } else {
      const std::string hint = OptionHint(sub, args, at);
      if (!hint.empty()) message = hint;
    }
    // The short usage and where the rest is, not the whole help.
    CLI::Formatter formatter;
    if (sub != nullptr) {
      err << "corlog: " << sub->get_name() << ": " << OneLine(message) << "\n"
          << formatter.make_usage(sub, "corlog " + sub->get_name()) << "`corlog " << sub->get_name()
          << " --help` for more\n";
    } else {
      err << "corlog: " << OneLine(message) << "\n"
          << formatter.make_usage(app_.get(), "corlog") << "`corlog --help` for more\n";
    }
    err.flush();
    return ExitStatus::kRefused;
  }
  // Cannot fail here: the --type validator has already accepted this text, and --type is required
  // for add. The other subcommands leave typeText_ empty.
  if (parsed_.command == ToolOptions::Command::Add) ParseItemType(typeText_, parsed_.type);
  // An empty COMPONENT, ITEM or NAME is an unset variable of a batch file,
  // never a name: the library would record a nameless component.
  for (const CLI::App* sub : app_->get_subcommands()) {
    for (const CLI::Option* option : sub->get_options()) {
      // Only positionals are looked at, so an empty --brand gets through, and one that was not
      // given, such as show's COMPONENT, is no mistake.
      if (!option->get_positional() || option->count() == 0) continue;
      // ITEM of owner may have several results, and one empty text among them refuses the whole
      // call.
      for (const std::string& value : option->results()) {
        if (!value.empty()) continue;
        err << "corlog: " << sub->get_name() << ": " << option->get_name(true) << " is empty; "
            << NothingDone(parsed_.command) << "\n";
        return ExitStatus::kRefused;
      }
    }
  }
  options = parsed_;
  return kRun;
}

// Called when Subcommand found none. Passes over known options with their values and judges the
// first argument that is left: "corlog --debug-log x.txt help" skips two arguments and explains
// help. When nothing is left, as for a bare "corlog", the parser's message stands.
std::string CommandLine::TopLevelMistake(const std::vector<std::string>& args, const std::string& message) const {
  // An unknown first word is a subcommand that does not exist, not a stray
  // argument; an unknown option before it is named as such. The usual
  // mistakes get the way that works.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (LooksLikeOption(arg)) {
      const CLI::Option* option = app_->get_option_no_throw(OptionName(arg));
      if (option != nullptr) {
        if (option->get_type_size() != 0 && arg.find('=') == std::string::npos) ++i;
        continue;
      }
      if (arg == "--help" || arg == "-h") continue;
      // Common spellings of a version option get a pointer to --version; this comes before the
      // plain answer that would otherwise take them.
      if (arg == "-V" || arg == "-v" || arg == "--Version")
        return "unexpected argument \"" + arg + "\" (the versions: corlog --version)";
      return "unexpected argument \"" + arg + "\"";
    }
    if (arg == "help") return "unknown subcommand \"help\" (the help: corlog --help, or corlog SUBCOMMAND --help)";
    if (arg == "version") return "unknown subcommand \"version\" (the versions: corlog --version)";
    return "unknown subcommand \"" + arg + "\"";
  }
  return message;
}
