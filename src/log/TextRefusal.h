// Why the log cannot hold a text: which of the three texts of a line it is
// (section name, key, value) and what the reader would change in it.
#ifndef CORLOG_LOG_TEXTREFUSAL_H
#define CORLOG_LOG_TEXTREFUSAL_H

class TextRefusal {
 public:
  enum class Text { None, SectionName, Key, Value };
  enum class Flaw {
    None,
    Empty,           // an empty key (or section name)
    LineBreak,       // a carriage return or a line feed
    Nul,             // a NUL character
    OuterBlanks,     // blanks at its start or end
    EqualsSign,      // a key holding "="
    CommentStart,    // a key starting with ";" or "#"
    Quoted,          // a value in enclosing double quotes
    ReadsAsSection,  // a key line that would read back as a section line
  };

  TextRefusal() = default;
  TextRefusal(Text text, Flaw flaw) : text_(text), flaw_(flaw) {}

  bool refused() const { return text_ != Text::None; }
  Text text() const { return text_; }
  Flaw flaw() const { return flaw_; }

 private:
  Text text_ = Text::None;
  Flaw flaw_ = Flaw::None;
};

#endif  // CORLOG_LOG_TEXTREFUSAL_H
