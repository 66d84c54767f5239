// The internet update run: settings, the automatic-update dialog (with messages on), the
// connection question, the fetch of the edition's check file into the communication
// directory, the update decision, the fetch of the chosen patch and its hand-over to the
// support program.  The run itself is TfOnline::timer_updateTimer.
#pragma once

#include <string>

namespace vantor {

class TfOnline;

// Shows the automatic-update dialog for the edition over the progress window.  Closed with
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
