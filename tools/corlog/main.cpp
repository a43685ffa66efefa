// corlog: the command-line front of CorLog. See README.md for the commands.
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
  if (!TextCodec::Arguments(argc, argv, args, error)) {
    TextCodec::Write(stderr, "corlog: " + error + "\n", false);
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
