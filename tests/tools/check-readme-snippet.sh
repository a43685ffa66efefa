#!/bin/sh
# Compiles the C snippet of README.md as a setup program's author would, with
# every warning an error, so that the documented calling stays correct.
#   check-readme-snippet.sh C-COMPILER README.md INCLUDE-DIR WORKDIR
set -eu
if [ $# -ne 4 ]; then
  echo "usage: $0 C-COMPILER README.md INCLUDE-DIR WORKDIR" >&2
  exit 2
fi
mkdir -p "$4"
snippet=$4/readme-snippet.c
awk '/^```c$/ { inside = 1; next } /^```$/ { if (inside) exit } inside { print }' "$2" >"$snippet"
if [ ! -s "$snippet" ]; then
  echo "FAILED: README.md has no C snippet" >&2
  exit 1
fi
"$1" -std=c11 -Wall -Wextra -Werror -I"$3" -c "$snippet" -o "$4/readme-snippet.o"
echo "README.md C snippet: compiles without warnings"
