// The text of a brand's driver names as GetAllDriverNamesEx gives it: each
// name of its one or two lists once, in the library's case-insensitive order
// (FoldedOrder), the first list's spelling first, each followed by a line
// feed. The text is written where the caller says, so that the export puts it
// straight into the block it hands over: under Wine a freed block at the top
// of the heap is decommitted and the next call faults it in again page by
// page, so every block of the list's size made and freed on the way costs its
// pages on every call.
#ifndef CORLOG_EXPORTS_DRIVERNAMETEXT_H
#define CORLOG_EXPORTS_DRIVERNAMETEXT_H

#include <cstddef>
#include <functional>

class IniSection;

class DriverNameText {
 public:
  // Given the size of the text, room for that many chars and the NUL after
  // them, or null when there is none. Called once, when the size is known.
  using Room = std::function<char*(size_t size)>;

  // Writes the names of the lists (either may be null or empty) into the
  // room, ended by a NUL, and returns it; null when the room was not given
  // (nothing is written then). A single list in order, as the library writes
  // its lists, is written from where its keys lie: one walk checks the order
  // and adds up the size, a second writes. Any other case is WriteSorted's.
  static char* Write(const IniSection* first, const IniSection* second, const Room& room);
  // The general way: the names listed, each list sorted from where its order
  // breaks and the two merged (as one stable sort of both would order them),
  // each taken once, then written.
  static char* WriteSorted(const IniSection* first, const IniSection* second, const Room& room);
};

#endif  // CORLOG_EXPORTS_DRIVERNAMETEXT_H
