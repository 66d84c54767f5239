// The archive base shared by ZIP, tar and gzip: kinds, status, the member list with its name
// index, the settings the component hands over, the extraction loop over a file mask, the
// extraction log and the progress and failure reports.
#pragma once

#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/LocalTime.h"
#include "platform/sys/OutputFile.h"
#include "unzip/VzStream.h"
#include "unzip/VzTypes.h"

namespace vantor {

enum TVzArchiveKind : uint8_t {
  akUnknown = 0,
  akZip = 1,
  akSpannedZip = 2,
  akSelfExtractingZip = 3,
  akTar = 4,
  akGzip = 5,
  akGzippedTar = 6,
  akCabinet = 7,
};

enum TVzArchiveStatus { stInvalid = 0, stIdle = 1, stBusy = 2 };

enum TVzExtractOption { eoCreateDirs = 0, eoRestorePath = 1 };

// A set of extract options: TVzExtractOptions{eoRestorePath, eoCreateDirs}.
class TVzExtractOptions {
 public:
  TVzExtractOptions() = default;
  TVzExtractOptions(std::initializer_list<TVzExtractOption> options) {
    for (auto o : options) bits_ |= Bit(o);
  }
  bool Contains(TVzExtractOption o) const { return (bits_ & Bit(o)) != 0; }
  bool Empty() const { return bits_ == 0; }
  bool operator==(const TVzExtractOptions&) const = default;

 private:
  static unsigned Bit(TVzExtractOption o) { return 1u << static_cast<unsigned>(o); }
  unsigned bits_ = 0;
};

enum TVzProcessType {
  ptAdd = 0,
  ptDelete,
  ptExtract,
  ptFreshen,
  ptMove,
  ptReplace,
  ptFoundUnhandled,
};

enum TVzErrorClass {
  ecArchive = 0,
  ecInOutError,
  ecFilerError,
  ecFileCreateError,
  ecFileOpenError,
  ecCabError,
  ecOther,
};

// One member of an archive as the extraction loop sees it.
class TVzArchiveItem {
 public:
  virtual ~TVzArchiveItem() = default;
  // The stored name (converted to UTF-8), separators as stored.
  const std::string& FileName() const { return fileName_; }
  // FileName with "/" turned into "\" (the original platform's separator).
  std::string DiskFileName() const;
  virtual int64_t CompressedSize() const = 0;
  virtual int64_t UncompressedSize() const = 0;
  // The date and time to give the extracted file.
  virtual sys::TLocalTime FileTime() const = 0;

 protected:
  std::string fileName_;
};

// Members in directory order plus a hash index on the name (1021 buckets, names compared
// without regard to the case of a-z).
class TVzArchiveList {
 public:
  static constexpr int kBuckets = 1021;
  TVzArchiveList();
  int Count() const { return static_cast<int>(items_.size()); }
  TVzArchiveItem& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
  void Add(std::unique_ptr<TVzArchiveItem> item);
  // Index of the first member of that name, or -1.
  int IndexOf(const std::string& name) const;
  void Clear();
  static unsigned Hash(const std::string& name);

 private:
  std::vector<std::unique_ptr<TVzArchiveItem>> items_;
  std::vector<int> bucketHead_;
  std::vector<int> bucketTail_;
  std::vector<int> next_;
};

// Serialises loading and extraction.  The program runs one thread, so the lock is cheap and
// only counts nesting.
class TVzPadLock {
 public:
  void Lock() {
    mutex_.lock();
    ++count_;
  }
  void Unlock() {
    --count_;
    mutex_.unlock();
  }
  int Count() const { return count_; }

 private:
  std::recursive_mutex mutex_;
  int count_ = 0;
};

// Event types of the archive (the component points them at its own operations).
using TVzArchiveProgressHandler = std::function<void(int progress, bool& abort)>;
using TVzItemProgressHandler =
    std::function<void(const TVzArchiveItem& item, int progress, bool& abort)>;
using TVzItemConfirmHandler =
    std::function<void(const TVzArchiveItem& item, TVzProcessType type, bool& confirm)>;
using TVzItemFailureHandler = std::function<void(const TVzArchiveItem& item, TVzProcessType type,
                                                 TVzErrorClass errorClass, int errorCode)>;
using TVzLoadHandler = std::function<void()>;
using TVzRequestImageHandler =
    std::function<void(int imageNumber, std::string& imageName, bool& abort)>;
using TVzConfirmOverwriteHandler = std::function<void(std::string& name, bool& confirm)>;
// The clock of the log lines.
using TVzClock = std::function<std::time_t()>;

// What the choice of a member's output path (ConfirmOutputPath) learnt, sparing the file
// system a look per member: a directory that the last call found or made is taken as there
// (members mostly come directory by directory), and TargetMissing tells the caller that the
// final path was just seen missing.
struct TVzOutputPathMemo {
  std::string Directory;       // the directory found or made by the last call
  bool TargetMissing = false;  // set by each call: nothing was at the final path
};

class TVzArchive {
 public:
  explicit TVzArchive(std::string archiveName);
  virtual ~TVzArchive();
  TVzArchive(const TVzArchive&) = delete;
  TVzArchive& operator=(const TVzArchive&) = delete;

  const std::string& ArchiveName() const { return archiveName_; }
  TVzArchiveStatus Status() const { return status_; }
  void SetStatus(TVzArchiveStatus status) { status_ = status; }
  TVzArchiveList& Items() { return items_; }
  int Count() const { return items_.Count(); }
  TVzPadLock& PadLock() { return lock_; }

  // The directory members go to.  Setting it removes a trailing separator (not from "/")
  // and fails with code 19 for a non-empty directory that does not exist.
  const std::string& BaseDirectory() const { return baseDirectory_; }
  void SetBaseDirectory(const std::string& directory);
  TVzExtractOptions ExtractOptions{eoCreateDirs};
  std::string TempDirectory;
  int64_t SpanningThreshold = 0;

  // The log: switching logging on creates the log anew with its opening line when a name is
  // set; the log replaces the file of that name only when it is closed (switching logging
  // off, clearing the name, releasing the archive), so an interrupted run leaves an older
  // log as it was.
  const std::string& LogFile() const { return logFile_; }
  bool Logging() const { return logging_; }
  void SetLogFile(const std::string& fileName);
  void SetLogging(bool logging);
  // Hands the open log over to the caller without closing it (null when none is open): the
  // caller adds to it and commits it, so the log replaces an older one exactly once.
  std::unique_ptr<sys::TOutputFile> TakeLog();
  // One log line for a member ("NAME extracted dd.mm.yyyy hh:mm:ss"); control characters of
  // the name are shown as "^X", so a name never starts a line of its own.
  void WriteLogLine(const TVzArchiveItem& item, TVzProcessType type);
  TVzClock Clock;

  // Events.
  TVzArchiveProgressHandler OnProgress;
  TVzItemProgressHandler OnItemProgress;
  TVzItemConfirmHandler OnConfirmProcessItem;
  TVzLoadHandler OnLoad;
  TVzItemFailureHandler OnItemFailure;
  TVzRequestImageHandler OnRequestImage;
  TVzConfirmOverwriteHandler OnConfirmOverwrite;

  // The member being processed (-1 when none).
  int CurrentItem = -1;
  // The text of the last member failure, for callers that print reasons.
  std::string LastFailureText;

  // Reads the member list; errors pass to the caller, the load event fires in every case.
  virtual void LoadDirectory() = 0;
  // Writes member index to a file under the base directory (name: its stored name unless
  // the caller gives another).
  virtual void ExtractItemToFile(int index, const std::string& name) = 0;
  // Decodes member index into stream.
  virtual void ExtractItemToStream(int index, TVzStream* stream) = 0;

  // Extracts every member whose name matches mask and not excludeMask; member errors go to
  // OnItemFailure.  Raises code 9 when the progress handler aborts.
  void ExtractByMask(const std::string& mask, const std::string& excludeMask);

  // Progress reports.  Both raise EVzUserAbort when the handler asks to abort.
  void ReportProgress(int progress);
  void ReportItemProgress(int progress);
  // A progress callback for decoders that goes to ReportItemProgress.
  TVzProgressCallback ItemProgressCallback();
  // Reports a member failure to OnItemFailure (nothing when unset).
  void ReportItemFailure(const TVzArchiveItem& item, TVzProcessType type, TVzErrorClass errorClass,
                         int errorCode, const std::string& text);

  // Writes one member file by the output-path rules: decode fills a temporary file that
  // becomes the file only when decode returns true and the date and read-only attribute
  // are set; on any error (or false) nothing is left and an older file stays as it was.
  // An abort (code 9) makes the archive invalid.
  void ExtractToCommittedFile(const std::string& name,
                              const std::function<bool(TVzStream& out)>& decode,
                              const sys::TLocalTime& time, bool readOnly);

 protected:
  // Runs fn with the lock held and the status stBusy; stIdle afterwards (unless fn set
  // stInvalid).
  template <typename Fn>
  void Locked(Fn&& fn);
  void CloseLog() noexcept;
  void CommitLog();
  void WriteLogText(const std::string& line);
  std::string Now() const;

  std::string archiveName_;
  TVzArchiveStatus status_ = stInvalid;
  TVzArchiveList items_;
  TVzPadLock lock_;
  std::string baseDirectory_;
  TVzOutputPathMemo outputPaths_;  // what the last member's output path found
  std::string logFile_;
  bool logging_ = false;
  std::unique_ptr<sys::TOutputFile> log_;
};

template <typename Fn>
void TVzArchive::Locked(Fn&& fn) {
  lock_.Lock();
  status_ = stBusy;
  try {
    fn();
  } catch (...) {
    if (status_ == stBusy) status_ = stIdle;
    lock_.Unlock();
    throw;
  }
  if (status_ == stBusy) status_ = stIdle;
  lock_.Unlock();
}

// Whether a member name matches a mask: parts separated by ";", each trimmed; "/" and "\"
// both separate; a drive or network prefix of a part is ignored; letters a-z compare without
// case; a part with a directory portion also requires the member's directory to match it.
bool VzMatchesMask(const std::string& fileName, const std::string& mask);
// "*" any run (also none), "?" any one character; "*.*" and "*" match every non-empty name;
// an empty name matches only an empty pattern.
bool VzWildcardMatch(const std::string& name, const std::string& pattern);

// Sorts an exception raised while extracting a member into the error class and code that the
// failure event reports, and gives its text.
void VzClassifyError(std::exception_ptr error, TVzErrorClass& errorClass, int& errorCode,
                     std::string& text);

// Output-path rules: the final path for name under baseDirectory.  With eoRestorePath the
// member's directories are kept (never leaving the base: "..", "." , root and drive parts
// are dropped), else only its last name part is used.  A missing directory is created with
// eoCreateDirs, else code 19.  When the file exists, overwrite may change the path or refuse
// (false).  Names that leave nothing to write ("", ".", "..") and names holding a control
// character (below 0x20 or 0x7F) raise EFCreateError.  memo (TVzOutputPathMemo), when
// given, is read and updated.
bool ConfirmOutputPath(const std::string& baseDirectory, std::string& name,
                       const TVzExtractOptions& options,
                       const TVzConfirmOverwriteHandler& overwrite,
                       TVzOutputPathMemo* memo = nullptr);

}  // namespace vantor
