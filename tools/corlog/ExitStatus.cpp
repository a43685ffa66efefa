/*
 * Spells out the values 0 to 4 as plain text for the help output; the digits are not built from
 * the constants in ExitStatus.h, so both must change together.
 */
#include "corlog/ExitStatus.h"

const char ExitStatus::kHelp[] =
    "Exit status (the same for every subcommand):\n"
    "  0  done, or the answer is yes\n"
    "  1  the answer is no, nothing matched, or something was left undone\n"
    "  2  a usage error or a refused text (it would fail again as it is)\n"
    "  3  the log lock was not had within 3 seconds, or was abandoned by a process\n"
    "     that ended while holding it (try again)\n"
    "  4  a log, a leftover copy or the machine folder could not be read or written,\n"
    "     or the log lock could not be created (what and why on stderr)";
