// Keeps Wine's desktop up for a whole test run: Wine starts its desktop process (explorer.exe
// /desktop) on demand from the first process that needs the desktop, with that process's
// standard output and error, and ends it a while after the last process using the desktop
// has gone.  Started by a test's program, it would hold the test's pipes open after the program
// ended (a reader waiting for their end waits until the desktop goes), and a window test
// running while it comes up loses the focus to it.  Started first, from here, with no pipe of
// a test attached, and kept in use until this program ends, it never has to be started by a
// test's program.
//
//   keep_desktop.exe [READY-FILE]   creates READY-FILE once the desktop is up
#include <windows.h>

int main(int argc, char** argv) {
  ::GetDesktopWindow();  // connects to the desktop, starting the desktop process and waiting for it
  if (argc > 1) {
    const HANDLE ready = ::CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
  }
  ::Sleep(INFINITE);
  return 0;
}
