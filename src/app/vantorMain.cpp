/*
 * Implements the progress window TfOnline: the constructor wires the timers, the HTTP client's
 * callbacks, the extraction meter and the unzipper to the window's handlers, then FormCreate
 * parses the command line and enables at most one timer. Timer1 runs a plain download
 * (ConnectAndFetch, then UnpackArchive unless e=0), while timer_update and timer_netz run the
 * update jobs through RunUpdateJob. The job paths end in btnEndeClick, which closes the window
 * once through Close and FormCloseQuery. The view made by the front renders what the window tells
 * it, and the window's visible_ and closed_ flags decide what reaches the view.
 */
#include "app/vantorMain.h"

#include <cstdio>
#include <string_view>

#include "common/Messages.h"
#include "platform/inet/Inet.h"
#include "platform/sys/AsciiText.h"
#include "platform/sys/FileUtil.h"
#include "unzip/VzMeter.h"
#include "unzip/VzUnzper.h"
#include "update/u_globalonline.h"
#include "update/u_signature.h"

namespace vantor {

namespace {

// Set by the constructor and cleared by the destructor only while it still points to that window;
// fOnline returns null before any window is constructed.
TfOnline* gOnline = nullptr;

using sys::StartsWithNoCase;

// The command-line keywords in their order of testing.  A keyword matches the first
// characters of a parameter case-insensitively; a keyword ending in "=" takes the rest of the
// parameter (from its third character) as its value, case unchanged.
struct Keyword {
  std::string_view Key;
  // Receives the text after Key for keys ending in "=", otherwise an empty string.
  void (*Apply)(TfOnline& w, const std::string& value);
};

// After the "v=" row, for every parameter: the edition variants switch the server base.
void ApplyEditionVariant(TfOnline& w) {
  // Runs after every parameter, so it takes effect right after the v= parameter; once EditionArg
  // is "dqv" it does nothing more. EditionCallArg keeps the original value for TaskEditionArg.
  if (w.EditionArg == "dqv7") {
    w.EditionArg = "dqv";
    ServerBase = VendorHost() + "/download7/";
  } else if (w.EditionArg == "dqv1") {
    w.EditionArg = "dqv";
    ServerBase = VendorHost() + "/download11/";
  }
}

// Every matching row applies, not only the first: "update" also matches "updatexyz" and "e=0"
// matches "e=05". Example: "/P=C:\data" loses its slash, matches "p=" case-insensitively and sets
// TargetDir to "C:\data".
constexpr Keyword kKeywordsBeforeVariant[] = {
    {"a=", [](TfOnline& w, const std::string& v) { w.ServerAddress = v; }},
    {"p=", [](TfOnline& w, const std::string& v) { w.TargetDir = v; }},
    {"d=", [](TfOnline& w, const std::string& v) { w.ArchiveUrl = v; }},
    {"u=", [](TfOnline& w, const std::string& v) { w.UserName = v; }},
    {"k=", [](TfOnline& w, const std::string& v) { w.UserPassword = v; }},
    {"e=0", [](TfOnline& w, const std::string&) { w.Unpack = false; }},
    {"update", [](TfOnline& w, const std::string&) { w.UpdateMode = true; }},
    {"v=",
     [](TfOnline& w, const std::string& v) {
       w.EditionArg = v;
       w.EditionCallArg = v;
     }},
};

// Only a value of exactly "1" for g= turns messages on; no value turns them off.
constexpr Keyword kKeywordsAfterVariant[] = {
    {"g=",
     [](TfOnline& w, const std::string& v) {
       if (v == "1") w.ShowMessagesArg = true;
     }},
    {"netz", [](TfOnline& w, const std::string&) { w.NetMode = true; }},
    {"gconline", [](TfOnline& w, const std::string&) { w.GcOnline = true; }},
};

// The prefix has matched, so param is at least as long as the key and substr starts within it.
void TestKeywords(TfOnline& w, const std::string& param, const auto& table) {
  for (const Keyword& k : table) {
    if (!StartsWithNoCase(param, k.Key)) continue;
    k.Apply(w, k.Key.back() == '=' ? param.substr(k.Key.size()) : std::string());
  }
}

}  // namespace

TfOnline* fOnline() {
  return gOnline;
}

// gOnline and the main-window reference are set first, so code that FormCreate reaches through
// fOnline finds this window, and the view exists before any handler can call into it.
TfOnline::TfOnline(std::vector<std::string> params) : params_(std::move(params)) {
  gOnline = this;
  SetMainWindowRef(this);
  view_ = ui::Front().MakeOnlineView({[this] { btnEndeClick(); }, [this] { Close(); }});
  Timer1.OnTimer = [this] { Timer1Timer(); };
  timer_update.OnTimer = [this] { timer_updateTimer(); };
  timer_netz.OnTimer = [this] { timer_netzTimer(); };
  IdHTTP1->OnStatus = [this](const std::string& text) { IdHTTP1Status(text); };
  IdHTTP1->OnWorkBegin = [this](int64_t total) { IdHTTP1WorkBegin(total); };
  IdHTTP1->OnWork = [this](int64_t count) { IdHTTP1Work(count); };
  // The extraction component reports member progress through the link to the meter, which
  // repaints at once and lets the window handle its events during long members.
  VzMeter1 = std::make_unique<TVzMeter>();
  VzMeter1->Width = ui::IOnlineView::kMeterWidth;
  VzMeter1->Height = ui::IOnlineView::kMeterHeight;
  // Converts the meter's Left/Top/Right/Bottom blocks to Left/Top/Width/Height; a block 2,3,10,8
  // becomes 2,3,8,5.
  VzMeter1->OnChanged = [this] {
    std::vector<ui::TRect> blocks;
    for (const TVzMeterRect& b : VzMeter1->Blocks())
      blocks.push_back({b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top});
    view_->SetMeterBlocks(blocks);
    ui::Application().ProcessMessages();
  };
  VzVCLMeterLink1 = std::make_unique<TVzVCLMeterLink>();
  VzVCLMeterLink1->Meter = VzMeter1.get();
  VzUnZipper1 = std::make_unique<TVzUnZipper>();
  VzUnZipper1->SetItemProgressMeter(VzVCLMeterLink1.get());
  VzUnZipper1->SetExtractOptions({});
  // The disk and segment requests of spanned sets are asked in a message box.
  VzUnZipper1->OnAskOkCancel = [](const std::string& text, const std::string& caption) {
    return ui::MessageBox(text, caption, ui::mbOK | ui::mbCancel) == ui::mrOk;
  };
  FormCreate();
}

// Clears each global only if it still points here, so destroying some other window leaves them
// alone.
TfOnline::~TfOnline() {
  if (gOnline == this) gOnline = nullptr;
  if (MainWindowRef() == this) SetMainWindowRef(nullptr);
}

ui::TRect TfOnline::Bounds() const {
  return view_->Bounds();
}

// Strips one leading "-" or "/" when something follows it, then tests each parameter against both
// tables, with the edition variant applied between them.
void TfOnline::FormCreate() {
  for (std::string param : params_) {
    if (param.size() >= 2 && (param[0] == '-' || param[0] == '/')) param.erase(0, 1);
    TestKeywords(*this, param, kKeywordsBeforeVariant);
    ApplyEditionVariant(*this);
    TestKeywords(*this, param, kKeywordsAfterVariant);
  }

  // Update and network runs skip the checks below, which only a plain download needs; their inputs
  // come from Konfig.
  if (UpdateMode) {
    timer_update.SetEnabled(true);
    return;
  }
  if (NetMode) {
    timer_netz.SetEnabled(true);
    return;
  }

  ParamsValid = true;
  // A=, P= and D= must each be non-empty after ShortText and TrimCtl; if one is missing the help
  // panel shows without a message box.
  for (const std::string* field : {&ServerAddress, &TargetDir, &ArchiveUrl})
    if (TrimCtl(ShortText(*field)).empty()) ParamsValid = false;

  if (ParamsValid && !sys::DirectoryExists(TargetDir)) {
    ShowMessageHidden("Ablageverzeichnis nicht gefunden !\r" + TargetDir);
    ParamsValid = false;
    return;
  }
  if (!ParamsValid) {
    view_->ShowHelpPanel();
    SetStatusText("Fehlerhafter Programmaufruf");
    return;
  }
  // 6 is the progress maximum, the highest step that SetStep reports ("Programm beenden").
  view_->ShowDownloadControls(6);
  SaveName = ShortText(LastPathPart(ArchiveUrl));
  // With gconline the roles shift: the whole D= value names the saved file, the A= value becomes
  // the URL to get and the vendor host becomes the server.
  if (GcOnline) {
    SaveName = ShortText(ArchiveUrl);
    ArchiveUrl = ServerAddress;
    ServerAddress = "http://" + VendorHost();
  }
  Timer1.SetEnabled(true);
}

// The timer is disabled first so the download runs once. A failed fetch has already closed the
// window; a failed unpack, which has also called btnEndeClick, terminates the application.
void TfOnline::Timer1Timer() {
  Timer1.SetEnabled(false);
  ui::Application().SetCursor(ui::TCursor::crHourGlass);
  if (!ConnectAndFetch()) return;
  if (!Unpack) {
    btnEndeClick();
    return;
  }
  if (UnpackArchive())
    btnEndeClick();
  else
    ui::Application().Terminate();
}

void TfOnline::btnEndeClick() {
  Close();
}

// closed_ lets the body run only once, and FormCloseQuery's result is not consulted. The Show
// inside FormCloseQuery happens before closed_ is set; after that Show does nothing.
void TfOnline::Close() {
  if (closed_) return;
  FormCloseQuery();
  closed_ = true;
  visible_ = false;
  view_->Closed();
}

bool TfOnline::FormCloseQuery() {
  ui::Application().SetCursor(ui::TCursor::crDefault);
  // The hangup is offered only outside network runs, when this program recorded a connection of
  // its own that still exists.
  if (!NetMode && Konfig.InternetConnected && inet::Connected()) {
    Hide();
    const int answer = CenteredMessageDlg(
        this, "Ihre Internetverbindung besteht noch.\rSoll diese getrennt werden ?",
        ui::mtConfirmation, ui::mbYes | ui::mbNo, 0);
    if (answer == ui::mrYes) inet::AutodialHangup();
    Show();
  }
  return true;
}

void TfOnline::IdHTTP1Status(const std::string& statusText) {
  try {
    SetStatusText(statusText);
    ui::Application().ProcessMessages();
  } catch (...) {
    // A failure while showing a status text must not disturb the transfer.
  }
}

void TfOnline::IdHTTP1WorkBegin(int64_t total) {
  // The announced total is a 32-bit integer; larger totals are held at its limit.
  WorkMax = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

void TfOnline::IdHTTP1Work(int64_t countSoFar) {
  if (WorkMax == 0) {
    // No percentage without an announced total, but the window stays responsive: the client
    // reports work regularly, also before the first byte and while none arrives.
    ui::Application().ProcessMessages();
    return;
  }
  // Example: 2500 of 10000 bytes gives 25, which RealStr formats with width 12 and 2 decimals.
  const double percent = static_cast<double>(countSoFar) / WorkMax * 100.0;
  SetStatusText("Lade..." + RealStr(percent, 12, 2) + " %");
  ui::Application().ProcessMessages();
}

// The timer is disabled before the run, so it fires only once even though the run pumps messages;
// exceptions of any type are shown and the window still closes.
void TfOnline::RunUpdateJob(ui::TTimer& timer, const std::function<void()>& run) {
  timer.SetEnabled(false);
  Hide();
  try {
    run();
  } catch (const std::exception& e) {
    ui::Application().ShowException(e);
  } catch (...) {
    ui::Application().ShowException(std::runtime_error("Unbekannter Fehler"));
  }
  btnEndeClick();
}

void TfOnline::ShowMessageHidden(const std::string& text) {
  ui::Application().SetCursor(ui::TCursor::crDefault);
  Hide();
  ui::Application().ProcessMessages();
  ShowInfo(this, ShortText(text));
  Show();
}

// visible_ mirrors what the view was last told, so repeated Show or Hide calls send nothing.
void TfOnline::Show() {
  if (closed_ || visible_) return;
  visible_ = true;
  view_->SetVisible(true);
}

void TfOnline::Hide() {
  if (!visible_) return;
  visible_ = false;
  view_->SetVisible(false);
}

// Every status passes through ShortText before the view sees it.
void TfOnline::SetStatusText(const std::string& text) {
  view_->SetStatus(ShortText(text));
}

void TfOnline::SetStep(int position, const std::string& caption) {
  view_->SetStep(position, caption);
}

void TfOnline::StartAnimation() {
  view_->StartAnimation();
}

// ---- fetching ----

bool NameFromContentType(const std::string& contentType, std::string& name) {
  // Example: "application/zip; name=\"abc.zip\"" gives abc.zip; an unquoted value runs to a quote
  // or the end, so "name=a.zip; x=1" keeps "a.zip; x=1".
  const size_t at = contentType.find("name=");
  if (at == std::string::npos) return false;
  std::string rest = contentType.substr(at + 5);
  if (!rest.empty() && rest[0] == '"') {
    // The standard quoted form name="abc.zip" names abc.zip.
    const size_t close = rest.find('"', 1);
    rest = close == std::string::npos ? std::string() : rest.substr(1, close - 1);
  } else {
    rest = rest.substr(0, rest.find('"'));
  }
  rest = ShortText(rest);
  // A name with a path separator or drive colon, or the name "." or "..", is refused, so a
  // server-given name cannot leave TargetDir.
  if (rest.find_first_of("\\/:") != std::string::npos || rest == "." || rest == "..") return false;
  // A control character (a zero byte among them, which would cut the name short) names no
  // file that could be created on Windows; none is taken.
  for (const char c : rest)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  name = rest;
  return true;
}

namespace {

// GET of url, the body streamed into the file that `target` names once the first piece of it
// arrives (the response's headers are known then).  The file replaces an earlier one only
// when the whole body has arrived; false when the body was empty (no file is written).
bool FetchToFile(http::IClient& client, const std::string& url,
                 const std::function<std::string()>& target) {
  // The file is created on the first non-empty piece, so target() runs after the response headers
  // are known; zero-size pieces are skipped. If Get throws, Commit is not reached.
  std::unique_ptr<sys::TReplacingFile> file;
  client.Get(url, [&](const uint8_t* data, size_t size) {
    if (size == 0) return;
    if (!file) file = std::make_unique<sys::TReplacingFile>(target());
    file->Write(data, size);
  });
  if (!file) return false;
  file->Commit();
  return true;
}

}  // namespace

// Steps 1 to 4 of the window: check the connection, set the proxy, connect, then stream the
// archive. Each failure, thrown or not, shows a message, closes the window and returns false.
bool TfOnline::ConnectAndFetch() {
  auto fail = [this](const std::string& message) {
    ShowMessageHidden(message);
    btnEndeClick();
    return false;
  };

  SetStep(1, "Internetverbindung herstellen");
  ui::Application().ProcessMessages();
  if (!inet::Connected()) return fail("Es konnte keine Internetverbindung hergestellt werden (01)");
  if (!inet::AttemptConnect()) return fail("Fehler beim Herstellen der Internetverbindung (02)");

  SetStep(2, "Serverdaten zuweisen");
  // The proxy settings are cleared before this run's are applied, so values from an earlier fetch
  // do not carry over.
  IdHTTP1->Disconnect();
  IdHTTP1->Proxy.ProxyServer.clear();
  IdHTTP1->Proxy.ProxyPort = 0;
  IdHTTP1->Proxy.BasicAuthentication = false;
  if (StartsWithNoCase(ServerAddress, "http://")) ServerAddress.erase(0, 7);
  if (FetchUseProxy) {
    IdHTTP1->Proxy.ProxyServer = FetchProxyServer;
    IdHTTP1->Proxy.ProxyPort = FetchProxyPort;
    if (FetchProxyAuth) {
      IdHTTP1->Proxy.ProxyPassword = FetchProxyPassword;
      IdHTTP1->Proxy.ProxyUsername = FetchProxyUser;
      IdHTTP1->Proxy.BasicAuthentication = true;
    } else {
      IdHTTP1->Proxy.BasicAuthentication = false;
    }
  }

  SetStep(3, "Verbindung herstellen...");
  try {
    // Basic authentication is set only when user name plus password is non-empty after trimming.
    if (!TrimCtl(ShortText(UserName + UserPassword)).empty()) {
      IdHTTP1->Request.Username = UserName;
      IdHTTP1->Request.Password = UserPassword;
      IdHTTP1->Request.BasicAuthentication = true;
    }
    std::string host;
    int port = 80;
    if (!http::SplitHostPort(ServerAddress, 80, host, port))
      throw http::Error("Invalid host or port number: " + ServerAddress);
    IdHTTP1->Connect(host, port);
  } catch (const std::exception& e) {
    return fail("Fehler beim Zugriff auf " + ServerAddress + " (03)\r" + e.what());
  }

  try {
    if (!IdHTTP1->Connected()) return fail("Keine Verbindung zu Adresse : " + ServerAddress);
    SetStep(4, "Datentransfer...");
    ui::Application().ProcessMessages();
    const std::string lowerUrl = sys::LowerAscii(ArchiveUrl);
    if (lowerUrl.find("http://") == std::string::npos &&
        lowerUrl.find("https://") == std::string::npos)
      ArchiveUrl = "http://" + ArchiveUrl;
    const bool received = FetchToFile(*IdHTTP1, ArchiveUrl, [this] {
      // In a plain download the server may name the file.
      if (!UpdateMode && !NetMode && !GcOnline) {
        std::string name;
        if (NameFromContentType(IdHTTP1->ResponseHeader("Content-Type"), name)) SaveName = name;
      }
      // The backslash is appended here as well, since the name is only built once data arrives.
      AppendBackslash(TargetDir);
      return TargetDir + SaveName;
    });
    if (!received) return fail("Es wurden keine Daten empfangen!");
    return true;
  } catch (const std::exception& e) {
    return fail(std::string("Fehler beim Aktivieren des Socket.\r") + e.what() + " " + ArchiveUrl);
  }
}

// Streams into Konfig.CommDir + Konfig.PatchFileName; a failure shows a message and closes the
// window, as in ConnectAndFetch.
bool TfOnline::FetchPatch() {
  auto fail = [this](const std::string& message) {
    ShowMessageHidden(message);
    btnEndeClick();
    return false;
  };
  try {
    const bool received = FetchToFile(*IdHTTP1, "http://" + Konfig.CheckFileUrl,
                                      [] { return Konfig.CommDir + Konfig.PatchFileName; });
    if (!received) return fail("Es wurden keine Daten empfangen!");
    return true;
  } catch (const std::exception& e) {
    return fail(std::string("Fehler beim Aktivieren des Socket.\r") + e.what() + " http://" +
                Konfig.CheckFileUrl);
  }
}

// An earlier signature is removed first, so a failed fetch cannot leave an old one beside the
// check file; every failure returns false without a message, and the internet run ignores the
// result.
bool TfOnline::FetchSignature() {
  const std::string path = SignatureFileName(Konfig.CommDir + Konfig.CheckFileName);
  if (sys::FileExists(path) && !sys::RemoveFile(path)) return false;
  try {
    return FetchToFile(*IdHTTP1, "http://" + SignatureFileName(Konfig.CheckFileUrl),
                       [&path] { return path; });
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vantor
