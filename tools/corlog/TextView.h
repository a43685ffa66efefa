// Writes the model of `corlog show` as indented text: the component tree, each
// component with its attributes and its items by brand and kind, then the
// driver lists by brand. Texts are written as the log holds them.
#ifndef CORLOG_TOOLS_CORLOG_TEXTVIEW_H
#define CORLOG_TOOLS_CORLOG_TEXTVIEW_H

#include <ostream>
#include <string>

#include "corlog/LogModel.h"

class TextView {
 public:
  static void Write(const LogModel& model, std::ostream& out);

 private:
  static void WriteNode(const ComponentNode& node, size_t depth, bool notInstalled, std::ostream& out);
  static void WriteGroup(const ComponentNode& node, const ItemGroup& group, size_t indent, std::ostream& out);
  static std::string Attributes(const ComponentNode& node, bool notInstalled);
};

#endif  // CORLOG_TOOLS_CORLOG_TEXTVIEW_H
