// The tool's texts between the user's encoding and the log's ANSI code page.
//
// The library and the log hold 8-bit ANSI text (code page 1252 on the
// stand-in). Arguments arrive in the user's encoding: on Linux the locale's
// (UTF-8 when the locale is the plain C one), on Windows as the wide command
// line. They are converted to ANSI; a character the code page cannot hold is
// refused, never replaced. Output goes back the other way: text in the
// locale's encoding (Linux) or UTF-8 (Windows pipes and files; a Windows
// console is written in wide characters), JSON always as UTF-8.
#ifndef CORLOG_TOOLS_CORLOG_TEXTCODEC_H
#define CORLOG_TOOLS_CORLOG_TEXTCODEC_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

class TextCodec {
 public:
  // The arguments (the program name first) as ANSI texts. False when one
  // cannot be converted: refusedAt is its index and error why, to follow the
  // argument's name ("holds the character U+65E5, which code page 1252 cannot
  // hold"); ansi then holds the arguments up to it, so that it can be named.
  // A failure that is no argument's leaves refusedAt as it was.
  static bool Arguments(int argc, char** argv, std::vector<std::string>& ansi, std::string& error,
                        size_t& refusedAt);

  // UTF-8 text (valid, without NUL) as ANSI text, as the arguments are
  // converted. False with the reason when a character cannot be held:
  // "holds the character U+65E5, which the ANSI code page 1252 cannot hold".
  static bool Utf8ToAnsi(const std::string& utf8, std::string& ansi, std::string& why);

  // Writes ANSI text (utf8: UTF-8 text) to stdout or stderr in the output
  // encoding. A character that the output encoding cannot hold becomes "?".
  static void Write(std::FILE* stream, const std::string& text, bool utf8);

  // Appends the code point to out as UTF-8.
  static void AppendUtf8(std::string& out, unsigned long code);

  // The name of the character at the start of a UTF-32 code point: "U+00E9".
  static std::string CharacterName(unsigned long codePoint);
};

#endif  // CORLOG_TOOLS_CORLOG_TEXTCODEC_H
