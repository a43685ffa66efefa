/*
 * Tests texts against what the INI reader would do to them. Names and keys that would not survive
 * are refused with a Fault, the first one found in a fixed order. A value is refused only for a
 * line break or a NUL, because NeedsQuotes tells the writer when quotes preserve the rest.
 */
#include "ini/RoundTrip.h"

namespace {

RoundTrip::Fault ControlFault(const CStdString& text) {
  for (char c : text) {
    if (c == '\r' || c == '\n') return RoundTrip::LineBreak;
    if (c == '\0') return RoundTrip::Nul;
  }
  return RoundTrip::None;
}

bool HasOuterBlank(const CStdString& text) {
  return !text.empty() && (CStdString::IsSpace(text.front()) || CStdString::IsSpace(text.back()));
}

}  // namespace

RoundTrip::Fault RoundTrip::SectionNameFault(const CStdString& name) {
  if (name.empty()) return Empty;
  // None is 0, so the condition holds only for a real fault.
  if (Fault fault = ControlFault(name)) return fault;
  if (HasOuterBlank(name)) return OuterBlank;
  return None;
}

RoundTrip::Fault RoundTrip::KeyFault(const CStdString& key) {
  if (key.empty()) return Empty;
  if (Fault fault = ControlFault(key)) return fault;
  if (HasOuterBlank(key)) return OuterBlank;
  // Key "a=b" with value "c" would come back as key "a" with value "b=c".
  if (key.find('=') != CStdString::npos) return EqualsSign;
  if (key[0] == ';' || key[0] == '#') return CommentMark;
  return None;
}

RoundTrip::Fault RoundTrip::ProfileKeyFault(const CStdString& key) {
  if (Fault fault = KeyFault(key)) return fault;
  // KeyFault has already refused an empty key, so there is a first character to look at.
  if (key[0] == '[') return SectionMark;
  return None;
}

RoundTrip::Fault RoundTrip::ValueFault(const CStdString& value) { return ControlFault(value); }

bool RoundTrip::ValueNeedsQuotes(const CStdString& value) {
  return NeedsQuotes(nullptr, 0, value.data(), value.size());
}

bool RoundTrip::NeedsQuotes(const CStdString& key, const CStdString& value) {
  return NeedsQuotes(key.data(), key.size(), value.data(), value.size());
}

bool RoundTrip::NeedsQuotes(const char* key, size_t keyLength, const char* value, size_t valueLength) {
  if (valueLength > 0 && (CStdString::IsSpace(value[0]) || CStdString::IsSpace(value[valueLength - 1]))) return true;
  // At least two characters, since a lone quote is not a pair the reader would drop.
  if (valueLength >= 2 && value[0] == '"' && value[valueLength - 1] == '"') return true;
  // Key "[a" with value "b]" would give the line "[a=b]"; quoted, it ends in a quote instead of
  // the bracket.
  return keyLength > 0 && key[0] == '[' && valueLength > 0 && value[valueLength - 1] == ']';
}

const char* RoundTrip::Describe(Fault fault) {
  switch (fault) {
    case None:
      return "can be read back";
    case Empty:
      return "is empty";
    case LineBreak:
      return "holds a line break";
    case Nul:
      return "holds a NUL";
    case OuterBlank:
      return "has white space at one end";
    case EqualsSign:
      return "holds \"=\"";
    case CommentMark:
      return "starts with \";\" or \"#\"";
    case SectionMark:
      return "starts with \"[\", which the Windows profile functions read as a section line";
  }
  return "cannot be read back";
}
