// What the fuzz targets share: a simulated machine of their own in a fresh
// temporary folder per process, whole files by host path, the splitting of
// one input into several files, and the checks that stop the run (abort, so
// that the fuzzer keeps the input) when a log reads back differently.
#ifndef CORLOG_FUZZ_FUZZHARNESS_H
#define CORLOG_FUZZ_FUZZHARNESS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IniFile;

class FuzzHarness {
 public:
  // Lays out a fresh simulated machine in a new temporary folder (below
  // $TMPDIR) for this process and removes it at exit.
  static void StartMachine();
  // A host path in this process's scratch folder.
  static std::string ScratchPath(const std::string& name);
  // The host path of a file in the simulated system directory.
  static std::string SystemPath(const std::string& name);
  // Removes every file in the system directory, so that each input starts
  // from a machine without logs (and without anything a query left aside).
  static void ClearSystemDirectory();

  // Deletes a key below HKLM with everything below it; the stack of keys to
  // visit is our own, so no depth of nesting can exhaust the call stack.
  static void DeleteMachineKey(const std::string& path);

  static void WriteFile(const std::string& hostPath, const std::string& bytes);
  // False when the file does not exist.
  static bool ReadFile(const std::string& hostPath, std::string* bytes);
  static bool FileExists(const std::string& hostPath);

  // The input split at each separator, the separators left out.
  static std::vector<std::string> Split(const uint8_t* data, size_t size, const std::string& separator);

  // Stops the run with the reason: the fuzzer saves the input as a finding.
  [[noreturn]] static void Fail(const std::string& what);
  // The same sections in the same order, each with the same keys in the same
  // order and the same values, all spelled alike; otherwise Fail, naming the
  // first difference.
  static void RequireSameDocument(const IniFile& expected, const IniFile& actual, const std::string& what);
  // Writes the document, reads the written file back, and requires the same
  // document and, on a second write, the same bytes. "what" names the
  // document in the reason of a failure; the two names are scratch files.
  static void RequireStableWrite(const IniFile& document, const std::string& what, const std::string& written,
                                 const std::string& rewritten);
  // The text with bytes outside printable ASCII as \xHH, for messages.
  static std::string Printable(const std::string& text);
};

#endif  // CORLOG_FUZZ_FUZZHARNESS_H
