// corlog: the command-line front of CorLog; `corlog --help` describes it.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "corlog/CommandLine.h"
#include "corlog/CommandRunner.h"
#include "corlog/ExitStatus.h"
#include "corlog/TextCodec.h"

int main(int argc, char** argv) {
  // Everything inside is ANSI text, as the log holds it; the arguments are
  // converted on the way in and the output on the way out.
  std::vector<std::string> args;
  std::string error;
  size_t refusedAt = 0;
  if (!TextCodec::Arguments(argc, argv, args, error, refusedAt)) {
    // Named as the subcommand knows it: "add-file: ITEM holds ...".
    std::string message = error;
    if (refusedAt != 0) {
      std::string subcommand;
      const std::string name = CommandLine().ArgumentName(args, refusedAt, &subcommand);
      const bool records = subcommand.rfind("add", 0) == 0 || subcommand == "record";
      message = name + " " + error + "; nothing was " + (records ? "recorded" : "done");
      if (!subcommand.empty()) message = subcommand + ": " + message;
    }
    TextCodec::Write(stderr, "corlog: " + message + "\n", false);
    return ExitStatus::kRefused;  // a text the code page cannot hold
  }
  std::vector<const char*> pointers;
  for (const std::string& arg : args) pointers.push_back(arg.c_str());

  std::ostringstream out;
  std::ostringstream err;
  ToolOptions options;
  int status;
  {
    CommandLine commandLine;
    status = commandLine.Parse(static_cast<int>(pointers.size()), pointers.data(), options, out, err);
  }
  if (status == CommandLine::kRun) {
    CommandRunner::Prepare(options);
    status = CommandRunner::Run(options, out, err);
  }
  TextCodec::Write(stdout, out.str(), options.json);  // JSON is UTF-8 already
  TextCodec::Write(stderr, err.str(), false);
  return status;
}
