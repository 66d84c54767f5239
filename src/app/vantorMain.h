// TfOnline: the program's only main window and the owner of every job.  It holds the job
// fields that the command line and the update runs fill, the three one-shot timers that start
// the jobs, the HTTP client and the extraction component, and tells its view what to show.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/http/Client.h"
#include "platform/ui/Ui.h"
#include "platform/ui/Views.h"

namespace vantor {

class TVzUnZipper;
class TVzMeter;
class TVzVCLMeterLink;

class TfOnline : public ui::TWindowRef, public ui::TMainWindow {
 public:
  // Creates the window hidden; runs FormCreate with the process's parameters (without the
  // program name).
  explicit TfOnline(std::vector<std::string> params);
  ~TfOnline() override;

  // ---- job fields ----
  std::string ServerAddress;
  std::string TargetDir;
  std::string ArchiveUrl;
  std::string UserName;
  std::string UserPassword;
  std::string EditionArg;
  // The /v= value exactly as the call gave it, before the edition variants ("dqv7", "dqv1")
  // turn EditionArg into "dqv": the weekly task repeats the call with it.
  std::string EditionCallArg;
  bool UpdateMode = false;
  bool Unpack = true;
  bool ShowMessagesArg = false;
  bool NetMode = false;
  bool ParamsValid = false;
  bool FetchUseProxy = false;
  std::string FetchProxyServer;
  int32_t FetchProxyPort = 0;
  bool FetchProxyAuth = false;
  std::string FetchProxyPassword;
  std::string FetchProxyUser;
  std::string SaveName;  // at most 255 bytes
  int32_t WorkMax = 0;
  bool GcOnline = false;

  // ---- components ----
  ui::TTimer Timer1{1000};
  ui::TTimer timer_update{1};
  ui::TTimer timer_netz{1};
  std::unique_ptr<http::IClient> IdHTTP1 = http::CreateClient();
  std::unique_ptr<TVzUnZipper> VzUnZipper1;
  std::unique_ptr<TVzMeter> VzMeter1;
  std::unique_ptr<TVzVCLMeterLink> VzVCLMeterLink1;

  // ---- handlers and job steps ----
  void FormCreate();
  void Timer1Timer();
  void timer_updateTimer();  // internet update run
  void timer_netzTimer();    // network update run
  void btnEndeClick();
  // Runs on every close; never refuses it.
  bool FormCloseQuery();
  void IdHTTP1Status(const std::string& statusText);
  void IdHTTP1WorkBegin(int64_t total);
  void IdHTTP1Work(int64_t countSoFar);
  void ShowMessageHidden(const std::string& text);
  // The frame of both update runs: the timer is switched off and the window hidden; the run
  // follows, and whichever way it ends the window closes last, which ends the program.  An
  // error that the run does not handle itself goes to the application's general error report.
  void RunUpdateJob(ui::TTimer& timer, const std::function<void()>& run);

  bool ConnectAndFetch();
  bool FetchPatch();
  // Signed updates: the signature that lies beside the check file on the server (the check
  // file's address in Konfig.CheckFileUrl + ".sig") into the communication directory, with
  // the same client.  Quiet: an older copy goes first, and a signature that cannot be had is
  // simply missing (the update decision reports that, only with messages on).
  bool FetchSignature();
  bool UnpackArchive();

  // The process's parameters (without the program name) and their number.
  const std::vector<std::string>& Params() const { return params_; }
  int ParamCount() const { return static_cast<int>(params_.size()); }

  // ---- what the window shows ----
  void Show();
  void Hide();
  bool Visible() const { return visible_; }
  void SetStatusText(const std::string& text);  // status bar panel 1
  void SetStep(int position, const std::string& caption);
  void StartAnimation();
  ui::IOnlineView& View() { return *view_; }

  // ui::TWindowRef
  std::string WindowName() const override { return "fOnline"; }
  ui::TRect Bounds() const override;
  // ui::TMainWindow
  void Close() override;
  bool Closed() const override { return closed_; }

 private:
  std::vector<std::string> params_;
  std::unique_ptr<ui::IOnlineView> view_;
  bool visible_ = false;
  bool closed_ = false;
};

// The one window of the process (set while it exists).
TfOnline* fOnline();

// The file name that a Content-Type header names ("name=abc.zip", or the quoted form
// name="abc.zip"), cut to 255 bytes, when it names one that may be taken: false when the
// header has no "name=" or the name is not a plain file name (a directory, drive or parent
// part, or a control character).
bool NameFromContentType(const std::string& contentType, std::string& name);

}  // namespace vantor
