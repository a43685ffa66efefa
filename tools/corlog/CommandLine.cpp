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

const char* const CommandLine::kTypeNames[] = {
    "component", "file", "directory", "registry", "key", "start-link", "start-folder", "special", nullptr,
};

namespace {

const char kDescription[] =
    "corlog: record into, query, show and tidy the machine-wide install log of CorLog.dll.\n"
    "See README.md.";

const char kShowFooter[] =
    "Shows the log as the next query would consolidate it (the consolidated log, the\n"
    "recording log and the legacy log merged in memory; nothing is written or deleted):\n"
    "the component tree below \"Install\" with each component's brands and items, then\n"
    "the driver lists by brand. COMPONENT limits the view to that component's subtree;\n"
    "--brand limits it to what was recorded under that brand.";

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
  return CLI::Validator(
      [](std::string& text) -> std::string {
        return text.empty() ? std::string("an empty name is no list (- reads the standard input)") : std::string();
      },
      "");
}

// A subcommand's own footer, then the exit statuses that every help ends with.
std::string Footer(const char* own) { return std::string(own) + "\n\n" + ExitStatus::kHelp; }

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
  const std::string oneExtra = "The following argument was not expected: ";
  const std::string extras = "The following arguments were not expected: ";
  if (StartsWith(message, oneExtra)) return "unexpected argument \"" + message.substr(oneExtra.size()) + "\"";
  if (StartsWith(message, extras)) {
    std::string list;
    std::string rest = message.substr(extras.size());
    size_t start = 0;
    while (start <= rest.size()) {
      size_t end = rest.find(' ', start);
      if (end == std::string::npos) end = rest.size();
      if (end > start) list += (list.empty() ? "\"" : " \"") + rest.substr(start, end - start) + "\"";
      start = end + 1;
    }
    return "unexpected arguments " + list;
  }
  // "--brand: At Most 1 required but received 2"
  const size_t atMost = message.find(": At Most 1 required but received ");
  if (atMost != std::string::npos) return message.substr(0, atMost) + ": given more than once";
  // "--type: 1 required TYPE missing"
  const size_t required = message.find(": 1 required ");
  if (required != std::string::npos && message.size() > 8 && message.compare(message.size() - 8, 8, " missing") == 0) {
    const size_t nameStart = required + 13;
    return message.substr(0, required) + " needs a value (" +
           message.substr(nameStart, message.size() - 8 - nameStart) + ")";
  }
  if (!message.empty() && message[0] >= 'A' && message[0] <= 'Z' &&
      (message.size() < 2 || !(message[1] >= 'A' && message[1] <= 'Z')))
    message[0] = static_cast<char>(message[0] - 'A' + 'a');
  return message;
}

}  // namespace

CommandLine::CommandLine() { Define(); }

// The tool shares its version with the library; the library's is asked of
// the library itself.
std::string CommandLine::VersionText() {
  return std::string("corlog ") + kToolVersion + "\nCorLog.dll " + CORLOG_VERSION_TEXT +
         " (GetDllVersion: " + std::to_string(GetDllVersion()) + ")";
}

const char CommandLine::kToolVersion[] = CORLOG_VERSION_TEXT;

CommandLine::~CommandLine() = default;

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
  errno = 0;
  long long value = std::strtoll(begin, &end, 10);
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

void CommandLine::Define() {
  app_ = std::make_unique<CLI::App>(kDescription, "corlog");
  CLI::App& app = *app_;
  app.require_subcommand(1);
  // Set before the subcommands are added: each takes it over.
  app.footer(ExitStatus::kHelp);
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
    sub->callback([this, command] { parsed_.command = command; });
    return sub;
  };
  // --from FILE stands in for the item: one item a line, all in one cycle.
  // The item itself is read as before, so "add-file C -" still records a
  // file named "-"; exactly one of the two is given.
  auto itemOrList = [&](CLI::App* sub, const char* name, std::string& target, const char* description,
                        Command command) {
    CLI::Option* item = sub->add_option(name, target, description);
    CLI::Option* from = sub->add_option("--from", parsed_.from, kFromHelp)->type_name("FILE")->check(NonEmpty());
    const std::string itemName = name;
    sub->callback([this, command, item, from, itemName] {
      if (item->count() > 0 && from->count() > 0)
        throw CLI::ParseError("give " + itemName + " or --from, not both", CLI::ExitCodes::ExcludesError);
      if (item->count() == 0 && from->count() == 0) throw CLI::RequiredError(itemName);
      parsed_.command = command;
    });
  };
  auto componentAndItem = [&](CLI::App* sub, Command command) {
    sub->add_option("COMPONENT", parsed_.component, "Component name")->required();
    itemOrList(sub, "ITEM", parsed_.item, "What was installed", command);
  };
  auto brandOption = [&](CLI::App* sub, const char* text) {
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
    CLI::Option* json = sub->add_flag("--json", parsed_.json, "Write one JSON document instead of text");
    sub->add_flag("-q,--quiet", parsed_.quiet, "Write nothing on stdout: the exit status alone")->excludes(json);
  };

  componentAndItem(addSubcommand("add-file", "Record a file of a component (AddFile)", Command::AddFile),
                   Command::AddFile);
  componentAndItem(
      addSubcommand("add-dir", "Record a directory of a component (AddDirectory)", Command::AddDirectory),
      Command::AddDirectory);
  componentAndItem(addSubcommand("add-reg", "Record a registry entry of a component (AddRegistry)",
                                 Command::AddRegistry),
                   Command::AddRegistry);
  componentAndItem(addSubcommand("add-key", "Record a whole registry key of a component (AddWholeRegistryKey)",
                                 Command::AddKey),
                   Command::AddKey);

  CLI::App* add = addSubcommand(
      "add", "Record an item of any type under a brand (AddAnyItem); type component links ITEM as a child",
      Command::Add);
  componentAndItem(add, Command::Add);
  const std::string types = TypeList();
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

  CLI::App* addDriver =
      addSubcommand("add-driver", "Record a printer driver of a brand (AddDriverNameEx)", Command::AddDriver);
  itemOrList(addDriver, "NAME", parsed_.component, "Driver name", Command::AddDriver);
  brandOption(addDriver, "Brand (Corvane, Generic, OEM, ZEB, TARN or any other text)");
  addDriver->add_flag("--new-list", parsed_.newList, "Record into the second driver list (DriverListNew)");

  CLI::App* record = addSubcommand(
      "record", "Record the lines of a list, of any kinds, components and brands, in one cycle", Command::Record);
  record->footer(Footer(kRecordFooter));
  record->add_option("--from", parsed_.from, kFromHelp)->type_name("FILE")->required()->check(NonEmpty());

  CLI::App* installed = addSubcommand(
      "installed", "Ask whether a component lies below \"Install\" (IsInstalled): prints yes or no",
      Command::Installed);
  installed->add_option("COMPONENT", parsed_.component, "Component name")->required();
  jsonOrQuiet(installed);

  CLI::App* drivers = addSubcommand(
      "drivers", "List the printer drivers of a brand, one a line (GetAllDriverNamesEx)", Command::Drivers);
  brandOption(drivers, "Brand (may be empty: the drivers recorded without a brand)")->required();
  drivers->add_flag("--with-new-list", parsed_.newList, "Also list the second driver list (DriverListNew)");
  drivers->add_flag("--json", parsed_.json, "Write one JSON document instead of text");

  CLI::App* show = addSubcommand("show", "Show what the log holds, without changing it", Command::Show);
  show->footer(Footer(kShowFooter));
  show->add_option("COMPONENT", parsed_.component, "Show only this component's subtree");
  brandOption(show, "Show only what was recorded under this brand");
  show->add_flag("--json", parsed_.json, "Write one JSON document instead of text");

  CLI::App* remove = addSubcommand(
      "remove", "Forget a component once its own uninstaller has removed it (under the log lock)", Command::Remove);
  remove->footer(Footer(
      "Consolidates the log, then unlinks COMPONENT from every parent and drops its sections\n"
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
  CLI::Option* removeDriver =
      remove->add_option("--driver", parsed_.drivers, "Also take this driver out of the driver lists (repeatable)")
      ->type_name("NAME")
      ->allow_extra_args(false)  // one name each time, so that COMPONENT may follow
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  remove->add_flag("--json", parsed_.json, "Write one JSON document instead of text");
  remove->callback([this, removeComponent, removeDriver] {
    if (removeComponent->count() == 0 && removeDriver->count() == 0) throw CLI::RequiredError("COMPONENT");
    parsed_.command = Command::Remove;
  });

  CLI::App* uninstall = addSubcommand(
      "uninstall", "Remove a component's files, folders, registry items and Start-menu entries, then its record",
      Command::Uninstall);
  uninstall->footer(Footer(
      "Under the log lock: takes what `remove` would take (the component, of every brand or\n"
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
  owner->add_option("ITEM", parsed_.items, "A recorded item: a path, a registry path, a driver...")->required();

  CLI::App* list = addSubcommand(
      "list", "List every component of the log: installed or not, brands, item counts", Command::List);
  list->add_flag("--json", parsed_.json, "Write one JSON document instead of text");

  CLI::App* verify = addSubcommand(
      "verify", "Check that the recorded files, folders and registry entries still exist", Command::Verify);
  verify->add_option("COMPONENT", parsed_.component, "Check only this component");
  jsonOrQuiet(verify);
}

int CommandLine::Parse(int argc, const char* const* argv, ToolOptions& options, std::ostream& out,
                       std::ostream& err) {
  parsed_ = ToolOptions();
  typeText_.clear();
  try {
    app_->parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      app_->exit(e, out, err);  // --help
      return 0;
    }
    std::string message = Restyle(e.what());
    // An unknown first word is a subcommand that does not exist, not a stray
    // argument; an unknown option before it is named as such.
    if (app_->get_subcommands().empty()) {
      for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!arg.empty() && arg[0] == '-') {
          if (arg == "--debug-log" || arg == "--machine") {
            ++i;
            continue;
          }
          if (StartsWith(arg, "--debug-log=") || StartsWith(arg, "--machine=") || arg == "--help" || arg == "-h" ||
              arg == "--version")
            continue;
          message = "unexpected argument \"" + arg + "\"";
          break;
        }
        message = "unknown subcommand \"" + arg + "\"";
        break;
      }
    }
    std::string where;
    if (!app_->get_subcommands().empty()) where = app_->get_subcommands().front()->get_name() + ": ";
    err << "corlog: " << where << OneLine(message) << "\n" << app_->help();
    err.flush();
    return ExitStatus::kRefused;
  }
  if (parsed_.command == ToolOptions::Command::Add) ParseItemType(typeText_, parsed_.type);
  // An empty COMPONENT, ITEM or NAME is an unset variable of a batch file,
  // never a name: the library would record a nameless component.
  for (const CLI::App* sub : app_->get_subcommands()) {
    for (const CLI::Option* option : sub->get_options()) {
      if (!option->get_positional() || option->count() == 0) continue;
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
