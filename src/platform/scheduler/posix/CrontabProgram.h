// Where the crontab comes from and goes to: the crontab program, run through the process
// service.
#pragma once

#include <memory>
#include <string>

#include "platform/scheduler/TaskScheduler.h"

namespace vantor::scheduler {

class ICrontabStore {
 public:
  virtual ~ICrontabStore() = default;
  // The whole table; an absent table reads as empty.
  virtual HRESULT Read(std::string& table) = 0;
  // Replaces the whole table.
  virtual HRESULT Write(const std::string& table) = 0;
};

// The program of VANTOR_CRONTAB when set and not empty, else "crontab".
std::string CrontabProgramFromEnvironment();

// The table through a crontab program: "PROGRAM -l" prints it ("no crontab for ..." on stderr
// with a failure status when there is none), "PROGRAM -" replaces it with standard input.  A
// program that cannot be started gives SCHED_E_SERVICE_NOT_INSTALLED, one that reports a
// failure E_FAIL; either way the system's error number or the exit status becomes the last
// store error (LastStoreError).
std::shared_ptr<ICrontabStore> CreateCrontabProgramStore(const std::string& program);

}  // namespace vantor::scheduler
