// Why the log cannot hold a text: which of the three texts of a line it is
// (section name, key, value) and what the reader would change in it: one of
// the INI layer's faults, or, since a recording stores its texts only as
// written plainly, a value the writer would have to quote or a key line that
// would read back as a section line; or a key that is text enough, but that
// the log itself gives a meaning where it would go ("Shared" in a "_Special"
// section makes its component shared).
#ifndef CORLOG_LOG_TEXTREFUSAL_H
#define CORLOG_LOG_TEXTREFUSAL_H

#include "ini/RoundTrip.h"

class TextRefusal {
 public:
  enum class Text { None, SectionName, Key, Value };
  enum Quoting {
    kQuoted,          // a value in enclosing double quotes
    kReadsAsSection,  // a key starting with "[" whose line would end in "]"
  };
  enum Meaning {
    kMeaningOfItsOwn,  // a key the log reads as a mark, not as an item
  };

  TextRefusal() = default;
  TextRefusal(Text text, RoundTrip::Fault fault) : text_(text), fault_(fault) {}
  TextRefusal(Text text, Quoting quoting)
      : text_(text), quoted_(quoting == kQuoted), readsAsSection_(quoting == kReadsAsSection) {}
  TextRefusal(Text text, Meaning) : text_(text), meaningOfItsOwn_(true) {}

  bool refused() const { return text_ != Text::None; }
  Text text() const { return text_; }
  // RoundTrip::None when the refusal is one of quoting or of meaning.
  RoundTrip::Fault fault() const { return fault_; }
  bool quoted() const { return quoted_; }
  bool readsAsSection() const { return readsAsSection_; }
  bool meaningOfItsOwn() const { return meaningOfItsOwn_; }

  // A few words for reports: "holds a line break", "is in double quotes", ...
  const char* Describe() const {
    if (quoted_) return "is in double quotes";
    if (readsAsSection_) return "would read back as a section line";
    if (meaningOfItsOwn_) return "is a key with a meaning of its own in the log";
    return RoundTrip::Describe(fault_);
  }

 private:
  Text text_ = Text::None;
  RoundTrip::Fault fault_ = RoundTrip::None;
  bool quoted_ = false;
  bool readsAsSection_ = false;
  bool meaningOfItsOwn_ = false;
};

#endif  // CORLOG_LOG_TEXTREFUSAL_H
