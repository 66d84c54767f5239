#include "unzip/VzArcTyp.h"

#include <algorithm>

#include "platform/sys/AsciiText.h"
#include "platform/sys/FileUtil.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TextFile.h"
#include "unzip/VzConst.h"
#include "unzip/VzDates.h"
#include "unzip/VzExcept.h"
#include "unzip/VzNames.h"

namespace vantor {

// ---- members ----

std::string TVzArchiveItem::DiskFileName() const {
  std::string name = fileName_;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

TVzArchiveList::TVzArchiveList() : bucketHead_(kBuckets, -1), bucketTail_(kBuckets, -1) {}

unsigned TVzArchiveList::Hash(const std::string& name) {
  uint32_t h = 0;
  for (char ch : name) {
    ch = sys::UpperAsciiChar(ch);
    h = (h << 4) + static_cast<uint8_t>(ch);
    const uint32_t top = h & 0xF0000000u;
    if (top != 0) {
      h ^= top >> 24;
      h &= ~top;
    }
  }
  return h % kBuckets;
}

void TVzArchiveList::Add(std::unique_ptr<TVzArchiveItem> item) {
  const unsigned bucket = Hash(item->FileName());
  const int index = Count();
  items_.push_back(std::move(item));
  // Appended at the end of its chain (so that the first member of a name is found first)
  // through the chain's remembered tail: adding stays constant time however many members
  // share a bucket or a name.
  next_.push_back(-1);
  if (bucketHead_[bucket] < 0)
    bucketHead_[bucket] = index;
  else
    next_[static_cast<size_t>(bucketTail_[bucket])] = index;
  bucketTail_[bucket] = index;
}

int TVzArchiveList::IndexOf(const std::string& name) const {
  const std::string upper = VzUpperAscii(name);
  for (int i = bucketHead_[Hash(name)]; i >= 0; i = next_[static_cast<size_t>(i)])
    if (VzUpperAscii(items_[static_cast<size_t>(i)]->FileName()) == upper) return i;
  return -1;
}

void TVzArchiveList::Clear() {
  items_.clear();
  next_.clear();
  std::fill(bucketHead_.begin(), bucketHead_.end(), -1);
  std::fill(bucketTail_.begin(), bucketTail_.end(), -1);
}

// ---- archive ----

namespace {

std::string ProgramDirectory() {
  return sys::DirectoryOf(sys::ProgramFile());
}

}  // namespace

TVzArchive::TVzArchive(std::string archiveName)
    : archiveName_(std::move(archiveName)), baseDirectory_(ProgramDirectory()) {}

TVzArchive::~TVzArchive() {
  CloseLog();
}

void TVzArchive::SetBaseDirectory(const std::string& directory) {
  std::string dir = directory;
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  if (!dir.empty() && !sys::DirectoryExists(dir)) throw EVzNoSuchDirectory();
  baseDirectory_ = dir;
}

// ---- log ----

void TVzArchive::CloseLog() noexcept {
  try {
    CommitLog();
  } catch (...) {
    // Released without being switched off: nothing can report it here.
  }
}

void TVzArchive::CommitLog() {
  std::unique_ptr<sys::TOutputFile> log = std::move(log_);
  if (log) log->Commit();
}

std::unique_ptr<sys::TOutputFile> TVzArchive::TakeLog() {
  return std::move(log_);
}

std::string TVzArchive::Now() const {
  return VzFormatLogTime(Clock ? Clock() : std::time(nullptr));
}

void TVzArchive::WriteLogText(const std::string& line) {
  if (!log_) return;
  const std::string text = sys::TextForFile(line + "\r\n");
  log_->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TVzArchive::SetLogFile(const std::string& fileName) {
  logFile_ = fileName;
  if (fileName.empty()) CommitLog();
}

void TVzArchive::SetLogging(bool logging) {
  // A log started anew for the same file replaces the one begun before, which therefore
  // never becomes visible; any other open log is complete and takes its place now.
  if (logging && log_ && !logFile_.empty() && log_->Target() == logFile_)
    log_.reset();
  else
    CommitLog();
  logging_ = logging;
  if (!logging_ || logFile_.empty()) return;
  // The log is written to an unnamed file beside its target that replaces an older log
  // only when it is closed: a run that is killed leaves the older log as it was, and a link
  // in the log's place is replaced, never written through.
  try {
    log_ = std::make_unique<sys::TOutputFile>(logFile_);
  } catch (const EStreamError&) {
    throw EVzException(LookupMessage(vzmErrorCreatingLog));
  }
  WriteLogText(archiveName_ + LookupMessage(vzmLogLogging) + Now());
}

void TVzArchive::WriteLogLine(const TVzArchiveItem& item, TVzProcessType type) {
  static constexpr int kWords[] = {vzmLogAdded, vzmLogDeleted,  vzmLogExtracted,   vzmLogFreshened,
                                   vzmLogMoved, vzmLogReplaced, vzmUnhandledEntity};
  WriteLogText(VzPrintableName(item.FileName()) + LookupMessage(kWords[type]) + Now());
}

// ---- reports ----

void TVzArchive::ReportProgress(int progress) {
  bool abort = false;
  if (OnProgress) OnProgress(progress, abort);
  if (abort) throw EVzUserAbort();
}

void TVzArchive::ReportItemProgress(int progress) {
  bool abort = false;
  if (OnItemProgress && CurrentItem >= 0 && CurrentItem < Count())
    OnItemProgress(items_[CurrentItem], progress, abort);
  if (abort) throw EVzUserAbort();
}

TVzProgressCallback TVzArchive::ItemProgressCallback() {
  return [this](int progress, bool& abort) {
    if (OnItemProgress && CurrentItem >= 0 && CurrentItem < Count())
      OnItemProgress(items_[CurrentItem], progress, abort);
  };
}

void TVzArchive::ReportItemFailure(const TVzArchiveItem& item, TVzProcessType type,
                                   TVzErrorClass errorClass, int errorCode,
                                   const std::string& text) {
  LastFailureText = text;
  if (OnItemFailure) OnItemFailure(item, type, errorClass, errorCode);
}

// ---- member files ----

void TVzArchive::ExtractToCommittedFile(const std::string& name,
                                        const std::function<bool(TVzStream& out)>& decode,
                                        const sys::TLocalTime& time, bool readOnly) {
  std::string path = name;
  if (!ConfirmOutputPath(baseDirectory_, path, ExtractOptions, OnConfirmOverwrite, &outputPaths_))
    return;
  // The open log and the archive being read cannot be replaced by a member (on the original
  // platform their open files block it): such a member fails to be created.
  for (const std::string& busy : {archiveName_, log_ ? log_->Target() : std::string()})
    if (sys::SameFile(path, busy))
      throw EFCreateError("Cannot create file \"" + VzPrintableName(path) + "\". File is in use");
  sys::TOutputFile out = [&] {
    try {
      return sys::TOutputFile(path, outputPaths_.TargetMissing);
    } catch (...) {
      // Perhaps the directory went away meanwhile: the next member looks again.
      outputPaths_.Directory.clear();
      throw;
    }
  }();
  try {
    if (!decode(out)) return;  // the destructor removes the temporary file
    out.Flush();
    // Date and attributes are best effort, as on the original platform.
    out.SetTime(time);
    if (readOnly) out.SetReadOnly(true);
    out.Commit();
  } catch (const EVzException& e) {
    if (e.ErrorCode == vzmUserAbort) status_ = stInvalid;
    throw;
  }
}

// ---- extraction loop ----

void TVzArchive::ExtractByMask(const std::string& mask, const std::string& excludeMask) {
  outputPaths_ = {};
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    TVzArchiveItem& item = items_[i];
    if (VzMatchesMask(item.FileName(), mask) && !VzMatchesMask(item.FileName(), excludeMask)) {
      Locked([&] {
        bool confirm = true;
        if (OnConfirmProcessItem) OnConfirmProcessItem(item, ptExtract, confirm);
        if (!confirm) return;
        if (logging_) WriteLogLine(item, ptExtract);
        CurrentItem = i;
        try {
          ExtractItemToFile(i, item.FileName());
        } catch (...) {
          TVzErrorClass errorClass = ecOther;
          int code = 0;
          std::string text;
          VzClassifyError(std::current_exception(), errorClass, code, text);
          ReportItemFailure(item, ptExtract, errorClass, code, text);
        }
        CurrentItem = -1;
      });
    }
    ReportProgress(VzPercentage(i + 1, count));
  }
  ReportProgress(100);
}

void VzClassifyError(std::exception_ptr error, TVzErrorClass& errorClass, int& errorCode,
                     std::string& text) {
  errorCode = 0;
  try {
    std::rethrow_exception(error);
  } catch (const EVzException& e) {
    errorClass = ecArchive;
    errorCode = e.ErrorCode;
    text = e.what();
  } catch (const EInOutError& e) {
    errorClass = ecInOutError;
    errorCode = e.ErrorCode;
    text = e.what();
  } catch (const EFCreateError& e) {
    errorClass = ecFileCreateError;
    text = e.what();
  } catch (const EFOpenError& e) {
    errorClass = ecFileOpenError;
    text = e.what();
  } catch (const EFilerError& e) {
    errorClass = ecFilerError;
    text = e.what();
  } catch (const std::exception& e) {
    errorClass = ecOther;
    text = e.what();
  } catch (...) {
    errorClass = ecOther;
    text = "Unknown error";
  }
}

// ---- masks ----

bool VzWildcardMatch(const std::string& name, const std::string& pattern) {
  if (name.empty()) return pattern.empty();
  if (pattern == "*.*" || pattern == "*") return true;
  // Greedy matching with one backtrack point: the last "*" seen absorbs one more character
  // whenever the rest fails.  Linear in practice, never recursive.
  size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

namespace {

// Removes "X:" or "\\server\share" from the front of a mask part.
std::string StripDrive(const std::string& part) {
  if (part.size() >= 2 && part[1] == ':') return part.substr(2);
  if (part.rfind("\\\\", 0) == 0) {
    const size_t server = part.find('\\', 2);
    if (server == std::string::npos) return {};
    const size_t share = part.find('\\', server + 1);
    return share == std::string::npos ? std::string() : part.substr(share);
  }
  return part;
}

void SplitDirFile(const std::string& path, std::string& dir, std::string& file) {
  const size_t pos = path.find_last_of("\\:");
  if (pos == std::string::npos) {
    dir.clear();
    file = path;
  } else {
    dir = path.substr(0, pos);
    file = path.substr(pos + 1);
  }
  while (!dir.empty() && dir.front() == '\\') dir.erase(0, 1);
}

}  // namespace

bool VzMatchesMask(const std::string& fileName, const std::string& mask) {
  if (mask.empty()) return false;
  std::string name = fileName;
  std::replace(name.begin(), name.end(), '/', '\\');
  name = VzUpperAscii(name);
  std::string nameDir, nameFile;
  SplitDirFile(name, nameDir, nameFile);
  size_t start = 0;
  while (start <= mask.size()) {
    size_t end = mask.find(';', start);
    if (end == std::string::npos) end = mask.size();
    std::string part(sys::TrimControls(std::string_view(mask).substr(start, end - start)));
    start = end + 1;
    if (part.empty()) continue;
    std::replace(part.begin(), part.end(), '/', '\\');
    part = VzUpperAscii(StripDrive(part));
    std::string partDir, partFile;
    SplitDirFile(part, partDir, partFile);
    if (!partDir.empty() && !VzWildcardMatch(nameDir, partDir)) continue;
    if (VzWildcardMatch(nameFile, partFile)) return true;
  }
  return false;
}

// ---- output paths ----

bool ConfirmOutputPath(const std::string& baseDirectory, std::string& name,
                       const TVzExtractOptions& options,
                       const TVzConfirmOverwriteHandler& overwrite, TVzOutputPathMemo* memo) {
  if (memo != nullptr) memo->TargetMissing = false;
  std::string base = baseDirectory;
  if (!base.empty() && !sys::IsDirectorySeparator(base.back())) base += sys::DirectorySeparator();

  std::string relative;
  if (options.Contains(eoRestorePath)) {
    // Keep the member's directories but never leave the base: root, drive, "." and ".."
    // parts are dropped.
    std::string rest = name;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')))
      rest.erase(0, 2);
    size_t pos = 0;
    while (pos <= rest.size()) {
      size_t end = rest.find_first_of("/\\", pos);
      if (end == std::string::npos) end = rest.size();
      const std::string part = rest.substr(pos, end - pos);
      pos = end + 1;
      if (part.empty() || part == "." || part == "..") continue;
      if (!relative.empty()) relative += sys::DirectorySeparator();
      relative += part;
    }
    // A name whose last part is empty, "." or ".." names a directory, not a file.
    const std::string last = VzLastNamePart(name, false);
    if (last.empty() || last == "." || last == "..") relative.clear();
  } else {
    relative = VzLastNamePart(name, true);
    if (relative == "." || relative == "..") relative.clear();
  }
  if (relative.empty())
    throw EFCreateError("Cannot create file \"" + base +
                        VzPrintableName(VzLastNamePart(name, true)) + "\". Is a directory");
  // As on the original platform, no file name holds a control character.
  if (VzHasControlCharacter(relative))
    throw EFCreateError("Cannot create file \"" + base + VzPrintableName(relative) +
                        "\". Invalid file name");

  const std::string path = base + relative;
  const std::string dir = sys::DirectoryOf(path);
  if (!dir.empty() && (memo == nullptr || memo->Directory != dir)) {
    if (memo != nullptr) memo->Directory.clear();
    if (!sys::DirectoryExists(dir) &&
        (!options.Contains(eoCreateDirs) || !sys::ForceDirectories(dir)))
      throw EVzNoSuchDirectory();
    if (memo != nullptr) memo->Directory = dir;
  }

  std::string finalPath = path;
  bool confirm = true;
  if (overwrite) {
    const sys::TPathKind kind = sys::PathKind(finalPath);
    if (kind == sys::TPathKind::pkFile)
      overwrite(finalPath, confirm);
    else if (memo != nullptr)
      memo->TargetMissing = kind == sys::TPathKind::pkMissing;
  }
  if (confirm) name = finalPath;
  return confirm;
}

}  // namespace vantor
