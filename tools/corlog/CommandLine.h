// The command line of corlog: its subcommands and options, parsed with CLI11
// into a ToolOptions value. Usage errors become a one-line message (naming the
// subcommand, and the way that works where there is one), the usage line and
// where the help is, on the error stream with exit status 2
// (ExitStatus::kRefused); --help (or /?, -?) prints the usage of the tool or of
// a subcommand, each ending with the exit statuses, with exit status 0.
#ifndef CORLOG_TOOLS_CORLOG_COMMANDLINE_H
#define CORLOG_TOOLS_CORLOG_COMMANDLINE_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "corlog/ToolOptions.h"

namespace CLI {
class App;
class Option;
}

class CommandLine {
 public:
  // What Parse answers when the command is to be run.
  static constexpr int kRun = -1;

  CommandLine();
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // kRun with the options filled in, or the exit status when parsing ended the
  // program (help given: 0; usage error: ExitStatus::kRefused, after the message).
  int Parse(int argc, const char* const* argv, ToolOptions& options, std::ostream& out,
            std::ostream& err);

  // The item type of a --type value (and of a TYPE of "record"): a decimal
  // number of a type the log knows (kFirstItemType to kLastItemType) or one
  // of the type names (any letter case). False for anything else.
  static bool ParseItemType(const std::string& text, int32_t& type);
  static constexpr int32_t kFirstItemType = 0;  // UninstallLog::ItemComponent
  static constexpr int32_t kLastItemType = 8;   // UninstallLog::ItemService
  // What ParseItemType takes, for the messages that refuse a type:
  // "a number from 0 to 8, or one of component, file, ...".
  static std::string ItemTypeChoices();
  // The type names, in type order, as the usage lists them.
  static const char* const kTypeNames[];
  // What --version prints: the tool's version and the library's.
  static std::string VersionText();
  static const char kToolVersion[];

  // What args[index] is to the subcommand its line names: "ITEM",
  // "COMPONENT", "--brand" (the value of that option), "argument 4" when it is
  // none of them. subcommand: the subcommand's name, empty when none is named.
  std::string ArgumentName(const std::vector<std::string>& args, size_t index, std::string* subcommand) const;

 private:
  void Define();
  // The subcommand the line names (at: its index), or null.
  const CLI::App* Subcommand(const std::vector<std::string>& args, size_t* at) const;
  // The option of that name of the subcommand, else of the tool; or null.
  const CLI::Option* FindOption(const CLI::App* sub, const std::string& name) const;
  // The message for the first option on the line that the subcommand lacks,
  // with the way that works where there is one; empty when there is none.
  std::string OptionHint(const CLI::App* sub, const std::vector<std::string>& args, size_t at) const;
  // The message for a line that names no subcommand.
  std::string TopLevelMistake(const std::vector<std::string>& args, const std::string& message) const;

  std::unique_ptr<CLI::App> app_;
  ToolOptions parsed_;
  std::string typeText_;  // --type as given; checked while parsing
};

#endif  // CORLOG_TOOLS_CORLOG_COMMANDLINE_H
