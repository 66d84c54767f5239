// The two update runs of the main window.  The internet run: settings, the automatic-update
// dialog (with messages on), the connection question, the fetch of the edition's check file
// into the communication directory, the update decision, the fetch of the chosen patch and its
// hand-over to the support program (TfOnline::timer_updateTimer).  The network run: the check
// file and the patch that an internet update left in the communication directory, the same
// decision and hand-over, no network access at all (TfOnline::timer_netzTimer).
#pragma once

#include <string>

namespace vantor {

class TfOnline;
namespace process {
class TRunLock;
}

// One update run per program directory at a time: both runs take the lock on
// Konfig.ProgramDir right after the settings load, before anything is fetched or started.
// False when another run holds it; the run then ends (with an information message when
// messages are on).
bool RunIsAlone(const process::TRunLock& lock);

// The edition argument of the weekly task: the call's own /v= value for the edition variants
// ("dqv7", "dqv1"), so that the scheduled run fetches from the same download area; else the
// run's edition code.
std::string TaskEditionArg(const std::string& editionCallArg);

// Shows the automatic-update dialog over the progress window; `edition` goes into the weekly
// task's command line.  Closed with
// "&Starten": the result of PrepareCheckFetch; otherwise false and nothing else happens.
bool RunAutoUpdateDialog(const std::string& edition);

// Names the check file, deletes an earlier copy of it in the communication directory, makes
// sure of the internet connection (asking the user, with messages on) and puts the check
// file's address into Konfig.CheckFileUrl.  False: the run ends.
bool PrepareCheckFetch();

// Fills the window's fetch inputs for the check file: the vendor's host, the communication
// directory, the check file's name and address, and the proxy of Konfig.
void FillCheckFetchInputs(TfOnline& window);

}  // namespace vantor
