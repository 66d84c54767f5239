/*
 * Browser classes keep settings such as base directory, log, temp directory, password, retries and
 * extract options, and pass each one on to the owned archive when there is one. SetFileName drops
 * the current archive and builds a ZIP, tar or gzip archive for the forced or probed kind.
 * InitArchive then copies the stored settings and routes the archive's callbacks to the browser's
 * report and confirm methods. Only after that is the directory loaded and the change reported.
 * Each derived InitArchive runs its parent first and then adds its own settings; the unzipper also
 * installs the ZIP extraction hooks.
 */
#include "unzip/VzUnzper.h"

#include "platform/sys/FileUtil.h"
#include "unzip/VzConst.h"
#include "unzip/VzExcept.h"
#include "unzip/VzGzTyp.h"
#include "unzip/VzTarTyp.h"
#include "unzip/VzUnzPrc.h"
#include "unzip/VzZipTyp.h"

namespace vantor {

// ---- base browser ----

TVzBaseBrowser::TVzBaseBrowser() = default;
TVzBaseBrowser::~TVzBaseBrowser() = default;

TVzZipArchive* TVzBaseBrowser::ZipArchive() const {
  // Null when there is no archive or it is a tar or gzip archive, so the ZIP-only setters then
  // only store their value.
  return dynamic_cast<TVzZipArchive*>(archive_.get());
}

std::string TVzBaseBrowser::LastFailureText() const {
  return archive_ ? archive_->LastFailureText : std::string();
}

void TVzBaseBrowser::ApplyBaseDirectory() {
  archive_->SetBaseDirectory(baseDirectory_);
  // Reads the value back, so the browser keeps whatever the archive holds after the call.
  baseDirectory_ = archive_->BaseDirectory();
}

void TVzBaseBrowser::SetBaseDirectory(const std::string& directory) {
  if (archive_) {
    archive_->SetBaseDirectory(directory);  // code 19 leaves the setting as it was
    baseDirectory_ = archive_->BaseDirectory();
  } else {
    // With no archive the directory is only stored; InitArchive applies it later.
    baseDirectory_ = directory;
  }
}

void TVzBaseBrowser::SetLogFile(const std::string& fileName) {
  logFile_ = fileName;
  if (archive_) archive_->SetLogFile(fileName);
  // A non-empty log name turns logging on and an empty one turns it off.
  SetLogging(!fileName.empty());
}

void TVzBaseBrowser::SetLogging(bool logging) {
  logging_ = logging;
  if (archive_) archive_->SetLogging(logging);
}

std::unique_ptr<sys::TOutputFile> TVzBaseBrowser::TakeLog() {
  return archive_ ? archive_->TakeLog() : nullptr;
}

void TVzBaseBrowser::SetTempDirectory(const std::string& directory) {
  tempDirectory_ = directory;
  if (archive_) archive_->TempDirectory = directory;
}

void TVzBaseBrowser::SetFileName(const std::string& fileName) {
  fileName_ = fileName;
  // A directory read from disk has no pending changes to save; releasing the archive closes
  // its log.
  archive_.reset();
  archiveKind_ = akUnknown;
  // An empty or missing file name leaves no archive and kind akUnknown, and raises nothing.
  if (fileName.empty() || !sys::FileExists(fileName)) return;

  const TVzArchiveKind kind =
      ForcedKind != akUnknown ? ForcedKind : DetermineArchiveKind(fileName, 0);
  switch (kind) {
    case akZip:
    case akSpannedZip:
    case akSelfExtractingZip:
      archive_ = std::make_unique<TVzZipArchive>(fileName);
      break;
    case akTar:
      archive_ = std::make_unique<TVzTarArchive>(fileName);
      break;
    case akGzip:
    case akGzippedTar:
      archive_ = std::make_unique<TVzGzipArchive>(fileName, kind == akGzippedTar);
      break;
    default:
      // Any other kind, akUnknown included, raises while archive_ is still null and the kind is
      // still unknown from the reset above.
      throw EVzUnhandledType();
  }
  archiveKind_ = kind;
  // The settings and callbacks must be in place before LoadDirectory, so that its progress and
  // OnLoad reach the browser.
  InitArchive();
  archive_->LoadDirectory();
  ReportChange();
}

void TVzBaseBrowser::InitArchive() {
  ResetMeters();
  TVzArchive& a = *archive_;
  a.Clock = Clock;
  a.SetLogFile(logFile_);
  a.SetLogging(logging_);
  a.TempDirectory = tempDirectory_;
  ApplyBaseDirectory();
  // These lambdas capture this, and archive_ owns the archive they are stored in.
  a.OnProgress = [this](int progress, bool& abort) { ReportArchiveProgress(progress, abort); };
  a.OnItemProgress = [this](const TVzArchiveItem& item, int progress, bool& abort) {
    ReportItemProgress(item, progress, abort);
  };
  a.OnConfirmProcessItem = [this](const TVzArchiveItem& item, TVzProcessType type, bool& confirm) {
    ConfirmItem(item, type, confirm);
  };
  a.OnLoad = [this] { ReportLoad(); };
  a.OnItemFailure = [this](const TVzArchiveItem& item, TVzProcessType type,
                           TVzErrorClass errorClass,
                           int errorCode) { ReportItemFailure(item, type, errorClass, errorCode); };
  // This copies the handler as it is now, so a later change reaches an existing archive only when
  // InitArchive runs again.
  a.OnRequestImage = OnRequestImage;
  a.OnConfirmOverwrite = [this](std::string& name, bool& confirm) {
    ConfirmOverwrite(name, confirm);
  };
}

void TVzBaseBrowser::ResetMeters() {
  if (archiveProgressMeter_) archiveProgressMeter_->Reset();
  if (itemProgressMeter_) itemProgressMeter_->Reset();
}

void TVzBaseBrowser::ReportItemProgress(const TVzArchiveItem& item, int progress, bool& abort) {
  // For example, 100 stays 100, 256 becomes 0 and -1 becomes 255.
  const int value = progress & 0xFF;  // progress values travel as a byte
  if (itemProgressMeter_) itemProgressMeter_->SetPosition(value);
  if (OnArchiveItemProgress) OnArchiveItemProgress(item, value, abort);
}

void TVzBaseBrowser::ReportArchiveProgress(int progress, bool& abort) {
  const int value = progress & 0xFF;
  if (archiveProgressMeter_) archiveProgressMeter_->SetPosition(value);
  if (OnArchiveProgress) OnArchiveProgress(value, abort);
}

void TVzBaseBrowser::ReportChange() {
  if (OnChange) OnChange();
}

void TVzBaseBrowser::ConfirmItem(const TVzArchiveItem& item, TVzProcessType processType,
                                 bool& confirm) {
  // Confirm starts as true, so without a handler every item is processed; the item meter restarts
  // for each item.
  confirm = true;
  if (itemProgressMeter_) itemProgressMeter_->Reset();
  if (OnConfirmProcessItem) OnConfirmProcessItem(item, processType, confirm);
}

void TVzBaseBrowser::ReportLoad() {
  if (OnLoad) OnLoad();
}

void TVzBaseBrowser::ReportItemFailure(const TVzArchiveItem& item, TVzProcessType processType,
                                       TVzErrorClass errorClass, int errorCode) {
  if (OnProcessItemFailure) OnProcessItemFailure(item, processType, errorClass, errorCode);
}

// The base class leaves confirm as the archive passed it.
void TVzBaseBrowser::ConfirmOverwrite(std::string&, bool&) {}

bool TVzBaseBrowser::RequestPassword(std::string&) {
  // The base class accepts without supplying a password.
  return true;
}

// ---- ZIP browser ----

void TVzCustomZipBrowser::SetPassword(const std::string& password) {
  password_ = password;
  // The value is kept for a ZIP archive opened later.
  if (auto* zip = ZipArchive()) zip->Password = password;
}

void TVzCustomZipBrowser::SetPasswordRetries(uint8_t retries) {
  passwordRetries_ = retries;
  if (auto* zip = ZipArchive()) zip->PasswordRetries = retries;
}

void TVzCustomZipBrowser::InitArchive() {
  // The base runs first; for tar and gzip archives only its settings apply.
  TVzBaseBrowser::InitArchive();
  TVzZipArchive* zip = ZipArchive();
  if (!zip) return;
  zip->Password = password_;
  zip->PasswordRetries = passwordRetries_;
  zip->OnRequestLastDisk = [this](bool& abort) { RequestLastDisk(abort); };
  zip->OnRequestNthDisk = [this](int diskNumber, bool& abort) {
    RequestNthDisk(diskNumber, abort);
  };
  zip->OnNeedPassword = [this](std::string& newPassword) { return RequestPassword(newPassword); };
  zip->OnAskOkCancel = [this](const std::string& text, const std::string& caption) {
    return AskOkCancel(text, caption);
  };
}

bool TVzCustomZipBrowser::AskOkCancel(const std::string& text, const std::string& caption) const {
  // With no handler the answer is Cancel.
  return OnAskOkCancel && OnAskOkCancel(text, caption);
}

bool TVzCustomZipBrowser::RequestPassword(std::string& newPassword) {
  // Clearing the answer means an unanswered request yields an empty password, which counts as no
  // password. Returning true means this request is never a user abort.
  newPassword.clear();
  if (OnNeedPassword) OnNeedPassword(newPassword);
  return true;
}

void TVzCustomZipBrowser::RequestLastDisk(bool& abort) {
  abort = false;
  // A handler decides on its own; otherwise the user is asked, and Cancel or no answer aborts.
  if (OnRequestLastDisk) {
    OnRequestLastDisk(abort);
    return;
  }
  abort = !AskOkCancel(LookupMessage(vzmInsertLastDisk), LookupMessage(vzmInsertFloppy));
}

void TVzCustomZipBrowser::RequestNthDisk(int diskNumber, bool& abort) {
  abort = false;
  if (OnRequestNthDisk) {
    OnRequestNthDisk(diskNumber, abort);
    return;
  }
  abort = !AskOkCancel(VzFormatNumber(LookupMessage(vzmInsertDiskN), diskNumber),
                       LookupMessage(vzmInsertFloppy));
}

// ---- unzipper ----

void TVzCustomUnZipper::SetExtractOptions(const TVzExtractOptions& options) {
  extractOptions_ = options;
  if (archive_) archive_->ExtractOptions = options;
}

void TVzCustomUnZipper::InitArchive() {
  TVzCustomZipBrowser::InitArchive();
  // Extract options go to every archive kind, while the extraction hooks are installed only on ZIP
  // archives.
  archive_->ExtractOptions = extractOptions_;
  if (TVzZipArchive* zip = ZipArchive()) VzInstallZipExtraction(*zip);
}

void TVzCustomUnZipper::ConfirmOverwrite(std::string& name, bool& confirm) {
  confirm = true;
  if (OnConfirmOverwrite) OnConfirmOverwrite(name, confirm);
}

void TVzCustomUnZipper::ExtractByMask(const std::string& mask) {
  if (!archive_) throw EVzNoArchive();
  // The base directory is applied again before each extraction.
  ApplyBaseDirectory();
  // An archive marked invalid, for example after loading was aborted, is refused as if there were
  // none.
  if (archive_->Status() == stInvalid) throw EVzNoArchive();
  archive_->ExtractByMask(mask, "");
}

}  // namespace vantor
