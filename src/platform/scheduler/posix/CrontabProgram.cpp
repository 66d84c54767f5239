#include "platform/scheduler/posix/CrontabProgram.h"

#include <cstdlib>

#include "platform/process/Process.h"

namespace vantor::scheduler {

namespace {

class TCrontabProgram : public ICrontabStore {
 public:
  explicit TCrontabProgram(std::string program) : program_(std::move(program)) {}

  HRESULT Read(std::string& table) override {
    table.clear();
    const process::TPipedRun r = process::RunPiped({program_, "-l"}, nullptr);
    // "no crontab for USER": the user has no table yet.
    if (!r.SpawnError && r.Status != 0 && r.Err.find("no crontab") != std::string::npos) {
      SetLastStoreError(0);
      return S_OK;
    }
    const HRESULT hr = Outcome(r);
    if (hr == S_OK) table = r.Out;
    return hr;
  }

  HRESULT Write(const std::string& table) override {
    return Outcome(process::RunPiped({program_, "-"}, &table));
  }

 private:
  // A program that cannot be started gives SCHED_E_SERVICE_NOT_INSTALLED, one that reports a
  // failure E_FAIL; the system's error number or the exit status is kept as the last error.
  static HRESULT Outcome(const process::TPipedRun& r) {
    if (r.SpawnError) {
      SetLastStoreError(static_cast<uint32_t>(r.SpawnError));
      return SCHED_E_SERVICE_NOT_INSTALLED;
    }
    SetLastStoreError(static_cast<uint32_t>(r.Status));
    return r.Status == 0 ? S_OK : E_FAIL;
  }

  std::string program_;
};

}  // namespace

std::string CrontabProgramFromEnvironment() {
  const char* p = std::getenv("VANTOR_CRONTAB");
  return p && *p ? std::string(p) : std::string("crontab");
}

std::shared_ptr<ICrontabStore> CreateCrontabProgramStore(const std::string& program) {
  return std::make_shared<TCrontabProgram>(program);
}

}  // namespace vantor::scheduler
