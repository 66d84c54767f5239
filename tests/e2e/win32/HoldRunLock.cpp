// Holds the run lock of one directory for the end-to-end tests of vantor.exe, as another run
// of the program would: hold_run_lock.exe DIRECTORY takes the lock (waiting while another
// holds it), prints "held" and keeps it until its standard input ends.
#include <cstdio>

#include "platform/process/RunLock.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hold_run_lock.exe DIRECTORY\n");
    return 2;
  }
  vantor::process::TRunLock lock(argv[1], true);
  if (!lock.Held()) {
    std::fprintf(stderr, "the lock of %s could not be taken\n", argv[1]);
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}
