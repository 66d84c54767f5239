// Program start from a Windows-style command line.  The line is split into arguments by the
// rules of the Windows C runtime (below), and the program named by the first argument is
// started directly, without a shell, in a session of its own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantor::process {

// Splits a command line the way a Windows program's runtime does:
// - blanks and tabs outside double quotes separate arguments;
// - a double quote switches quoting on or off and is removed; "" outside an argument still
//   makes an (empty) argument;
// - 2n backslashes followed by a double quote give n backslashes, and the quote switches;
// - 2n+1 backslashes followed by a double quote give n backslashes and a literal quote;
// - backslashes anywhere else are literal (so C:\Prog\x.exe stays as it is).
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// One argument quoted so that SplitCommandLine gives it back unchanged: in double quotes,
// with the backslashes before an inner quote or the closing quote doubled.
std::string QuoteArgument(std::string_view argument);

struct TRunResult {
  bool Started = false;
  int Error = 0;      // errno (Windows: the system error code) of a failed start
  int ExitCode = -1;  // when waited for: the exit status, or 128 + signal
};

// Starts the program of commandLine with its arguments, in a new session, with the caller's
// environment and current directory, and without inherited handles: its standard streams are
// /dev/null and no other descriptor passes.  A first argument without "/" is looked up in
// PATH.  windowMode (0 normal, 1 minimised, 2 maximised, other hidden) has nothing to shape
// here: there are no console windows.  wait: wait until the program has ended.
TRunResult Run(const std::string& commandLine, bool wait, int windowMode);

struct TPipedRun {
  int SpawnError = 0;  // errno of a failed start; 0 when the program started
  int Status = -1;     // the exit status, or 128 + signal
  std::string Out;     // what it wrote to its standard output
  std::string Err;     // and to its standard error
};

// Runs the program argv[0] (looked up in PATH when it holds no "/") with the arguments that
// follow, the caller's environment and directory, `input` on its standard input (an empty
// one when null), and waits for its end while collecting both its outputs.  A program that
// ends before it has read all of its input and reports success gets status 1: the input
// did not arrive.  This process is not hit by the broken pipe.
TPipedRun RunPiped(const std::vector<std::string>& argv, const std::string* input);

}  // namespace vantor::process
