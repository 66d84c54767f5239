// Hand-over to the installation's support program, which applies a patch: its presence
// check, the last step of both update runs, and the general program start.
#pragma once

#include <string>

namespace vantor {

// ProgramDir + "Support.exe" exists; otherwise reports (with messages on) and returns false.
bool SupportPresent();

// The command line that starts Support.exe with the patch as its only argument: both paths
// quoted so that blanks in them do not split them.
std::string BuildSupportCommandLine(const std::string& programDir, const std::string& commDir,
                                    const std::string& patchFileName);

// Last step of both runs: checks Support.exe again, tells the user (messages on) how many
// further patches wait, and starts Support.exe with the chosen patch without waiting.
bool StartPatchRun();

// Starts a program from a command line; waits for it when asked.  Window mode: 0 normal,
// 1 minimised, 2 maximised, other hidden.  A failed start is reported through UpdateMessage.
void RunProgram(const std::string& commandLine, bool wait, int windowMode);

}  // namespace vantor
