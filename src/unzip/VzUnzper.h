// The unzipper component: opens an archive when its file name is set, hands its settings to
// the archive, extracts the members that match a mask, keeps the extraction log and reports
// member progress to a meter.
//
// Class chain: TVzUnZipper -> TVzCustomUnZipper -> TVzCustomZipBrowser -> TVzBaseBrowser.
// Every event is a std::function; an unset event takes its default answer (confirm, no
// password, disk requests asked through OnAskOkCancel, and declined without it).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "unzip/VzArcTyp.h"
#include "unzip/VzMeter.h"

namespace vantor {

class TVzZipArchive;

using TVzArchiveProgressEvent = std::function<void(int progress, bool& abort)>;
using TVzArchiveItemProgressEvent =
    std::function<void(const TVzArchiveItem& item, int progress, bool& abort)>;
using TVzNotifyEvent = std::function<void()>;
using TVzConfirmOverwriteEvent = std::function<void(std::string& name, bool& confirm)>;
using TVzArchiveItemConfirmEvent =
    std::function<void(const TVzArchiveItem& item, TVzProcessType processType, bool& confirm)>;
using TVzArchiveEvent = std::function<void()>;
using TVzNeedPasswordEvent = std::function<void(std::string& newPassword)>;
using TVzRequestImageEvent =
    std::function<void(int imageNumber, std::string& imageName, bool& abort)>;
using TVzArchiveItemFailureEvent =
    std::function<void(const TVzArchiveItem& item, TVzProcessType processType,
                       TVzErrorClass errorClass, int errorCode)>;
using TVzRequestDiskEvent = std::function<void(bool& abort)>;
using TVzRequestNthDiskEvent = std::function<void(int diskNumber, bool& abort)>;

// What every archive browser has: the archive object, its kind, the file name, the base
// directory, the log and the progress meters.
class TVzBaseBrowser {
 public:
  TVzBaseBrowser();
  virtual ~TVzBaseBrowser();
  TVzBaseBrowser(const TVzBaseBrowser&) = delete;
  TVzBaseBrowser& operator=(const TVzBaseBrowser&) = delete;

  TVzMeterLink* ArchiveProgressMeter() const { return archiveProgressMeter_; }
  void SetArchiveProgressMeter(TVzMeterLink* meter) { archiveProgressMeter_ = meter; }
  TVzMeterLink* ItemProgressMeter() const { return itemProgressMeter_; }
  void SetItemProgressMeter(TVzMeterLink* meter) { itemProgressMeter_ = meter; }

  const std::string& BaseDirectory() const { return baseDirectory_; }
  // With an archive open the archive validates the directory (code 19) and the component
  // takes over the archive's text; without one the text is stored unchanged.
  void SetBaseDirectory(const std::string& directory);
  const std::string& LogFile() const { return logFile_; }
  // Stores the name, hands it to the archive and switches logging to (name not empty).
  void SetLogFile(const std::string& fileName);
  bool Logging() const { return logging_; }
  void SetLogging(bool logging);
  // Takes the open log out of the archive, unclosed (null when none): see TVzArchive::TakeLog.
  std::unique_ptr<sys::TOutputFile> TakeLog();
  const std::string& TempDirectory() const { return tempDirectory_; }
  void SetTempDirectory(const std::string& directory);
  const std::string& Version() const { return version_; }
  void SetVersion(const std::string&) {}

  const std::string& FileName() const { return fileName_; }
  // Opens the archive: decides its kind, creates and loads it.  An empty name or a file
  // that does not exist leaves the component without an archive.
  void SetFileName(const std::string& fileName);

  // The open archive (null when none) and its kind.
  TVzArchive* Archive() const { return archive_.get(); }
  TVzArchiveKind ArchiveKind() const { return archiveKind_; }
  // A kind to use instead of deciding by the file (akUnknown: decide).
  TVzArchiveKind ForcedKind = akUnknown;
  // The clock of the log lines (unset: the system clock).
  TVzClock Clock;
  // The text of the last member failure reported to OnProcessItemFailure.
  std::string LastFailureText() const;

  TVzArchiveProgressEvent OnArchiveProgress;
  TVzArchiveItemProgressEvent OnArchiveItemProgress;
  TVzNotifyEvent OnChange;
  TVzArchiveItemConfirmEvent OnConfirmProcessItem;
  TVzArchiveEvent OnLoad;
  TVzRequestImageEvent OnRequestImage;
  TVzArchiveItemFailureEvent OnProcessItemFailure;

 protected:
  // The component's operations, in their slot order.
  virtual void ResetMeters();
  virtual void ReportItemProgress(const TVzArchiveItem& item, int progress, bool& abort);
  virtual void ReportArchiveProgress(int progress, bool& abort);
  virtual void ReportChange();
  virtual void ConfirmItem(const TVzArchiveItem& item, TVzProcessType processType, bool& confirm);
  virtual void ReportLoad();
  virtual void ReportItemFailure(const TVzArchiveItem& item, TVzProcessType processType,
                                 TVzErrorClass errorClass, int errorCode);
  // Hands the settings and events to a new archive; the ZIP part is added by subclasses.
  virtual void InitArchive();
  virtual void ConfirmOverwrite(std::string& name, bool& confirm);
  virtual bool RequestPassword(std::string& newPassword);

  void ApplyBaseDirectory();
  TVzZipArchive* ZipArchive() const;

  std::unique_ptr<TVzArchive> archive_;
  TVzArchiveKind archiveKind_ = akUnknown;

 private:
  TVzMeterLink* archiveProgressMeter_ = nullptr;
  TVzMeterLink* itemProgressMeter_ = nullptr;
  std::string baseDirectory_;
  std::string logFile_;
  bool logging_ = false;
  std::string tempDirectory_;
  std::string version_ = "3.04";
  std::string fileName_;
};

// Adds what ZIP archives need: password, password retries and the disk requests of spanned
// sets.
class TVzCustomZipBrowser : public TVzBaseBrowser {
 public:
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& password);
  uint8_t PasswordRetries() const { return passwordRetries_; }
  void SetPasswordRetries(uint8_t retries);

  TVzNeedPasswordEvent OnNeedPassword;
  TVzRequestDiskEvent OnRequestLastDisk;
  TVzRequestNthDiskEvent OnRequestNthDisk;
  // The OK/Cancel question of the disk and segment requests that no event above answers,
  // set by the component's owner (a message box, a terminal prompt); unset, every such
  // request is declined.  Handed to the archive.
  TVzAskOkCancel OnAskOkCancel;

 protected:
  void InitArchive() override;
  bool RequestPassword(std::string& newPassword) override;
  // Default requests: the question "Insert the last disk ..." / "Insert disk number ...".
  virtual void RequestLastDisk(bool& abort);
  virtual void RequestNthDisk(int diskNumber, bool& abort);
  bool AskOkCancel(const std::string& text, const std::string& caption) const;

 private:
  std::string password_;
  uint8_t passwordRetries_ = 3;
};

// Adds extraction: options, the overwrite question and ExtractByMask.
class TVzCustomUnZipper : public TVzCustomZipBrowser {
 public:
  TVzExtractOptions ExtractOptions() const { return extractOptions_; }
  void SetExtractOptions(const TVzExtractOptions& options);

  TVzConfirmOverwriteEvent OnConfirmOverwrite;

  // Extracts every member whose name matches mask.  Raises code 27 without an archive (or
  // with an invalid one), code 19 for a missing base directory, code 9 when the archive
  // progress handler aborts; member errors go to OnProcessItemFailure.
  void ExtractByMask(const std::string& mask);

 protected:
  void InitArchive() override;
  void ConfirmOverwrite(std::string& name, bool& confirm) override;

 private:
  TVzExtractOptions extractOptions_{eoCreateDirs};
};

class TVzUnZipper : public TVzCustomUnZipper {};

}  // namespace vantor
