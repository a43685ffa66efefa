// Writes the model of `corlog show` as indented text: the component tree, each
// component with its attributes and its items by brand and kind, then the
// driver lists by brand, and a legend of the marks that were used. Brands are
// shown by name ("Corvane"), not by qualifier; other texts as the log holds
// them (ANSI).
#ifndef CORLOG_TOOLS_CORLOG_TEXTVIEW_H
#define CORLOG_TOOLS_CORLOG_TEXTVIEW_H

#include <ostream>
#include <string>

#include "corlog/LogModel.h"

class TextView {
 public:
  static void Write(const LogModel& model, std::ostream& out);
  // The brand a qualifier stands for; "none" for the empty one.
  static std::string BrandName(const std::string& qualifier);

 private:
  static void WriteNode(const ComponentNode& node, size_t depth, bool isTreeRoot, std::ostream& out);
  static void WriteGroup(const ComponentNode& node, const ItemGroup& group, size_t indent, std::ostream& out);
  static std::string Attributes(const ComponentNode& node, bool isTreeRoot);
};

#endif  // CORLOG_TOOLS_CORLOG_TEXTVIEW_H
