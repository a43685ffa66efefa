// What the lines of a --from list record: one entry of the recording cycle
// a line, of the kind the subcommand records (add-file: a file a line), or
// for "record" of the kind each line names:
//
//   TYPE<TAB>COMPONENT<TAB>ITEM[<TAB>BRAND]
//
// TYPE as "add --type" takes it (a number or a type name), or "driver" /
// "driver-new" for a driver name (ITEM) of the first or the second driver
// list, whose COMPONENT is left empty. The texts go to the cycle as the
// exports take them; what the log refuses is the cycle's to find.
#ifndef CORLOG_TOOLS_CORLOG_LISTENTRIES_H
#define CORLOG_TOOLS_CORLOG_LISTENTRIES_H

#include <string>
#include <vector>

#include "corlog/ListFile.h"
#include "corlog/ToolOptions.h"
#include "exports/RecordingCycle.h"

class ListEntries {
 public:
  static const char kDriverType[];         // "driver"
  static const char kNewListDriverType[];  // "driver-new"

  // One entry for each line, in order. False with one line of error
  // (without "corlog: ") naming the first line that is malformed or has an
  // empty field it needs; nothing is made of the rest then.
  static bool Make(const ToolOptions& options, const std::vector<ListFile::Line>& lines, const std::string& listName,
                   std::vector<RecordingCycle::Entry>& entries, std::string& error);

 private:
  // A "record" line; false with the reason (without the line's place).
  static bool FromRecordLine(const std::string& line, RecordingCycle::Entry& entry, std::string& why);
};

#endif  // CORLOG_TOOLS_CORLOG_LISTENTRIES_H
