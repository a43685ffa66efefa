// The exit statuses of corlog, one table for every subcommand, so that a
// script can tell "no" from "try again" from "something on this machine is
// broken" without reading the message. The message on stderr says which
// argument and why; the status says what kind of failure it was.
#ifndef CORLOG_TOOLS_CORLOG_EXITSTATUS_H
#define CORLOG_TOOLS_CORLOG_EXITSTATUS_H

struct ExitStatus {
  // Done, or the answer is yes.
  static constexpr int kDone = 0;
  // The answer is no, nothing matched, or part of what was asked is left
  // undone (nothing of the component to remove, an item nobody recorded,
  // something missing on the machine, a source that stays).
  static constexpr int kNo = 1;
  // A usage error or a text that is refused: it would fail again as it is.
  static constexpr int kRefused = 2;
  // The log lock was not had within 3 seconds, or its holder ended while
  // holding it: nothing was done, and trying again may succeed.
  static constexpr int kLockNotHad = 3;
  // A log, a leftover copy or the machine folder could not be read or
  // written (the log lock could not be created at all counts here too).
  static constexpr int kFileFailed = 4;

  // The "Exit status:" block of every --help.
  static const char kHelp[];
};

#endif  // CORLOG_TOOLS_CORLOG_EXITSTATUS_H
