// The lines of a list that corlog records from (--from FILE, "-" for the
// standard input), as ANSI texts with their line numbers.
//
// A batch file or a script writes such a list in whatever its tool writes:
// UTF-8 with or without its byte order mark, UTF-16 little-endian with its
// mark (PowerShell's ">"), or the ANSI code page. A file without a mark that
// is valid UTF-8 is taken as UTF-8 (plain ASCII is the same either way);
// anything else is taken as ANSI text, byte for byte. UTF-8 and UTF-16 text
// is converted as the command line's texts are: a character the code page
// cannot hold is refused, never replaced. CR LF and LF both end a line; empty
// lines, lines of blanks only and lines starting with "#" are skipped.
#ifndef CORLOG_TOOLS_CORLOG_LISTFILE_H
#define CORLOG_TOOLS_CORLOG_LISTFILE_H

#include <cstddef>
#include <string>
#include <vector>

class ListFile {
 public:
  struct Line {
    size_t number = 0;  // from 1, as an editor counts them
    std::string text;   // ANSI, without its line end
  };

  // The list's lines to record, in order. False with one line of error
  // (without "corlog: ") when the file cannot be read or a line cannot be
  // converted; that line names the list and the line number.
  static bool Read(const std::string& path, std::vector<Line>& lines, std::string& error);
  // Splits and converts bytes already read; `name` is how messages call the list.
  static bool Decode(const std::string& bytes, const std::string& name, std::vector<Line>& lines,
                     std::string& error);
  // How messages name the list: "standard input" for "-", else the path.
  static std::string NameOf(const std::string& path);

 private:
  // False when the bytes of the file as read cannot be had.
  static bool ReadBytes(const std::string& path, std::string& bytes, std::string& error);
};

#endif  // CORLOG_TOOLS_CORLOG_LISTFILE_H
