// Reading a ZIP directory.
//
// The end record is found from the back of the file: first the fast case of a record with no
// comment in the last 22 bytes, then a backward scan in windows that double up to 64 KB and
// overlap by 21 bytes, so that every position where a whole record fits is looked at.  A
// candidate whose comment would run past the end of the file is rejected; bytes after the
// comment are allowed (junk appended by transfers).
//
// The central directory is then read entry by entry until the stream reaches the end record;
// the entry counts of the end record do not stop the loop (a count of 0 with entries present
// is only a wrong progress base).  Every record goes through a bounded cursor: a short read
// or a wrong signature is "not a PKZip file" (code 28), never a read outside a buffer.
//
// Self-extracting archives whose stub was prepended without adjusting the offsets have every
// offset short by the stub's size.  When the central directory is not where the end record
// says but ends right at the end record, the difference is taken as that prefix and added to
// every offset.
//
// Spanned sets: a file that starts with a spanning signature has its end record in the last
// segment, which is found by trying generated segment names (or asking for disks on
// removable media).
#include "unzip/VzZipTyp.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/sys/FileStream.h"
#include "platform/sys/FileUtil.h"
#include "platform/sys/Files.h"
#include "unzip/VzConst.h"
#include "unzip/VzCrc32.h"
#include "unzip/VzDates.h"
#include "unzip/VzExcept.h"
#include "unzip/VzGzTyp.h"
#include "unzip/VzLittleEndian.h"
#include "unzip/VzNames.h"
#include "unzip/VzTarTyp.h"

namespace vantor {

namespace {

std::string ReadVariable(TVzStream& stream, size_t count) {
  std::string s(count, '\0');
  if (count > 0 && !stream.ReadFully(s.data(), count)) throw EVzZipInvalid();
  return s;
}

uint32_t ReadSignatureAt(TVzStream& stream, int64_t offset) {
  uint8_t b[4];
  stream.Seek(offset, TSeekOrigin::soBeginning);
  if (!stream.ReadFully(b, 4)) return 0;
  return VzLoadLe32(b);
}

}  // namespace

// ---- records ----

TVzZipDirectoryFileHeader VzReadCentralHeader(TVzStream& stream) {
  uint8_t fixed[TVzZipDirectoryFileHeader::kFixedSize];
  if (!stream.ReadFully(fixed, sizeof fixed)) throw EVzZipInvalid();
  TVzLeCursor c(fixed, sizeof fixed);
  TVzZipDirectoryFileHeader h;
  h.Signature = c.U32();
  h.VersionMadeBy = c.U16();
  h.VersionNeededToExtract = c.U16();
  h.GeneralPurposeBitFlag = c.U16();
  h.CompressionMethod = c.U16();
  h.LastModFileTime = c.U16();
  h.LastModFileDate = c.U16();
  h.Crc32 = c.U32();
  h.CompressedSize = c.U32();
  h.UncompressedSize = c.U32();
  h.FileNameLength = c.U16();
  h.ExtraFieldLength = c.U16();
  h.FileCommentLength = c.U16();
  h.DiskNumberStart = c.U16();
  h.InternalFileAttributes = c.U16();
  h.ExternalFileAttributes = c.U32();
  h.RelativeOffsetOfLocalHeader = c.U32();
  if (!c.Ok() || h.Signature != kVzCentralFileHeaderSignature) throw EVzZipInvalid();
  h.FileName = ReadVariable(stream, h.FileNameLength);
  h.ExtraField = ReadVariable(stream, h.ExtraFieldLength);
  h.FileComment = ReadVariable(stream, h.FileCommentLength);
  return h;
}

TVzZipLocalFileHeader VzReadLocalHeader(TVzStream& stream) {
  uint8_t fixed[TVzZipLocalFileHeader::kFixedSize];
  if (!stream.ReadFully(fixed, sizeof fixed)) throw EVzZipInvalid();
  TVzLeCursor c(fixed, sizeof fixed);
  TVzZipLocalFileHeader h;
  h.Signature = c.U32();
  h.VersionNeededToExtract = c.U16();
  h.GeneralPurposeBitFlag = c.U16();
  h.CompressionMethod = c.U16();
  h.LastModFileTime = c.U16();
  h.LastModFileDate = c.U16();
  h.Crc32 = c.U32();
  h.CompressedSize = c.U32();
  h.UncompressedSize = c.U32();
  h.FileNameLength = c.U16();
  h.ExtraFieldLength = c.U16();
  if (!c.Ok() || h.Signature != kVzLocalFileHeaderSignature) throw EVzZipInvalid();
  h.FileName = ReadVariable(stream, h.FileNameLength);
  h.ExtraField = ReadVariable(stream, h.ExtraFieldLength);
  return h;
}

TVzZipDirectoryFileFooter VzReadEndRecord(TVzStream& stream) {
  uint8_t fixed[TVzZipDirectoryFileFooter::kFixedSize];
  if (!stream.ReadFully(fixed, sizeof fixed)) throw EVzZipInvalid();
  TVzLeCursor c(fixed, sizeof fixed);
  TVzZipDirectoryFileFooter f;
  f.Signature = c.U32();
  f.NumberOfThisDisk = c.U16();
  f.DiskWithCentralDirectory = c.U16();
  f.EntriesOnThisDisk = c.U16();
  f.TotalEntries = c.U16();
  f.CentralDirectorySize = c.U32();
  f.CentralDirectoryOffset = c.U32();
  f.CommentLength = c.U16();
  if (!c.Ok() || f.Signature != kVzEndOfCentralDirSignature) throw EVzZipInvalid();
  f.Comment = ReadVariable(stream, f.CommentLength);
  return f;
}

// ---- members ----

namespace {

constexpr uint16_t kUnicodePathTag = 0x7075;
constexpr int kUnixHost = 3;

std::string_view UpToZero(std::string_view raw) {
  const size_t zero = raw.find('\0');
  return zero == std::string_view::npos ? raw : raw.substr(0, zero);
}

// The name of a Unicode Path extra field (tag 0x7075, version 1) whose CRC-32 matches the
// stored name; empty when there is none, the CRC differs (the name was changed by a tool
// that did not know the field) or the name is not UTF-8.
std::string UnicodePathName(const TVzZipDirectoryFileHeader& h) {
  const auto* data = reinterpret_cast<const uint8_t*>(h.ExtraField.data());
  TVzLeCursor c(data, h.ExtraField.size());
  while (c.Remaining() >= 4) {
    const uint16_t tag = c.U16();
    const uint16_t size = c.U16();
    if (size > c.Remaining()) break;
    if (tag != kUnicodePathTag || size < 5) {
      c.Skip(size);
      continue;
    }
    TVzLeCursor field(data + c.Offset(), size);
    const uint8_t version = field.U8();
    const uint32_t nameCrc = field.U32();
    const std::string_view name =
        UpToZero(std::string_view(reinterpret_cast<const char*>(data + c.Offset() + 5), size - 5u));
    const auto* stored = reinterpret_cast<const uint8_t*>(h.FileName.data());
    if (version == 1 && !name.empty() &&
        ~VzCrc32Update(0xFFFFFFFF, stored, h.FileName.size()) == nameCrc && VzIsValidUtf8(name))
      return std::string(name);
    c.Skip(size);
  }
  return {};
}

// The member's name, in this order: the Unicode Path extra field; the stored bytes as UTF-8
// when general purpose bit 11 says so, or when a Unix host wrote them and they are valid
// UTF-8 (Unix tools store the bytes of the system's names, UTF-8 today, without the flag);
// else the stored bytes as code page 437.  A zero byte ends a stored name.
std::string ConvertName(const TVzZipDirectoryFileHeader& h) {
  std::string unicode = UnicodePathName(h);
  if (!unicode.empty()) return unicode;
  const std::string_view raw = UpToZero(h.FileName);
  if (h.GeneralPurposeBitFlag & 0x0800) return std::string(raw);
  if ((h.VersionMadeBy >> 8) == kUnixHost && VzIsValidUtf8(raw)) return std::string(raw);
  return VzCp437ToUtf8(raw);
}

}  // namespace

TVzZipItem::TVzZipItem(TVzZipDirectoryFileHeader header) : header_(std::move(header)) {
  fileName_ = ConvertName(header_);
}

sys::TLocalTime TVzZipItem::FileTime() const {
  return VzDosDateTimeToLocal(DosDateTime());
}

// ---- end record search ----

int64_t FindEndRecord(TVzStream& stream) {
  auto* span = dynamic_cast<TVzSpanStream*>(&stream);
  const bool wasSuspended = span ? span->SwitchingSuspended : false;
  if (span) span->SwitchingSuspended = true;
  const int64_t start = stream.Position();
  const int64_t size = stream.Size();
  constexpr int64_t kRecord = TVzZipDirectoryFileFooter::kFixedSize;

  auto found = [&](int64_t offset) {
    stream.Seek(offset, TSeekOrigin::soBeginning);
    return offset;
  };

  if (size >= kRecord) {
    uint8_t tail[kRecord];
    stream.Seek(size - kRecord, TSeekOrigin::soBeginning);
    if (stream.ReadFully(tail, sizeof tail)) {
      TVzLeCursor c(tail, sizeof tail);
      const uint32_t sig = c.U32();
      c.Skip(16);
      if (sig == kVzEndOfCentralDirSignature && c.U16() == 0) return found(size - kRecord);
    }

    // Backward scan: windows of 512 bytes doubling up to 64 KB, each ending 21 bytes into
    // the one after it so that a record straddling two windows is seen whole in one.
    std::vector<uint8_t> window;
    int64_t windowEnd = size;
    int64_t windowSize = 512;
    for (;;) {
      const int64_t windowStart = std::max<int64_t>(0, windowEnd - windowSize);
      window.resize(static_cast<size_t>(windowEnd - windowStart));
      stream.Seek(windowStart, TSeekOrigin::soBeginning);
      if (!stream.ReadFully(window.data(), window.size())) break;
      for (int64_t p = static_cast<int64_t>(window.size()) - kRecord; p >= 0; --p) {
        const uint8_t* r = window.data() + p;
        if (VzLoadLe32(r) != kVzEndOfCentralDirSignature) continue;
        const int64_t offset = windowStart + p;
        const int64_t commentLength = VzLoadLe16(r + 20);
        if (commentLength <= size - (offset + kRecord)) return found(offset);
        break;  // a rejected candidate ends this window
      }
      if (windowStart == 0) break;
      windowEnd = windowStart + kRecord - 1;
      windowSize = std::min<int64_t>(windowSize * 2, 65536);
    }
  }
  stream.Seek(start, TSeekOrigin::soBeginning);
  if (span) span->SwitchingSuspended = wasSuspended;
  return -1;
}

// ---- kind decision ----

TVzArchiveKind ProbeZip(TVzStream& stream) {
  const int64_t start = stream.Position();
  TVzArchiveKind kind = akUnknown;
  const uint32_t sig = ReadSignatureAt(stream, 0);
  if (sig == kVzSpannedSignature || sig == kVzSplitSignature) {
    kind = akSpannedZip;
  } else {
    const int64_t end = FindEndRecord(stream);
    if (end >= 0 && ReadSignatureAt(stream, end) == kVzEndOfCentralDirSignature) kind = akZip;
  }
  stream.Seek(start, TSeekOrigin::soBeginning);
  return kind;
}

TVzArchiveKind ProbeSelfExtracting(TVzStream& stream) {
  const int64_t start = stream.Position();
  uint8_t b[4] = {0, 0, 0, 0};
  stream.Seek(0, TSeekOrigin::soBeginning);
  const int64_t got = stream.Read(b, 4);
  stream.Seek(start, TSeekOrigin::soBeginning);
  const bool mz = got >= 2 && b[0] == 'M' && b[1] == 'Z';
  const bool elf = got == 4 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F';
  if ((mz || elf) && ProbeZip(stream) == akZip) return akSelfExtractingZip;
  return akUnknown;
}

TVzArchiveKind DetermineArchiveKind(const std::string& fileName, int kindToVerify) {
  const std::string ext = VzUpperExtension(fileName);
  TVzArchiveKind kind = akUnknown;
  const std::optional<int64_t> size = sys::RegularFileSize(fileName);
  if (size && *size > 0) {
    if (ext == ".EXE" || ext == ".ZIP" || ext == ".TAR" || ext == ".GZ" || ext == ".TGZ") {
      sys::TFileStream file(fileName, sys::TFileStream::Mode::fmOpenRead);
      if (ext == ".EXE") kind = ProbeSelfExtracting(file);
      if (ext == ".ZIP") kind = ProbeZip(file);
      if (ext == ".TAR") kind = VzProbeTar(file);
      if (ext == ".GZ" || ext == ".TGZ") kind = VzProbeGzip(file);
    } else if (ext == ".CAB") {
      // Cabinets are refused whatever they hold, so the file is not opened.
      kind = akCabinet;
    }
  } else {
    if (ext == ".ZIP") kind = akZip;
    if (ext == ".TAR") kind = akTar;
    if (ext == ".GZ") kind = akGzip;
    if (ext == ".TGZ") kind = akGzippedTar;
    if (ext == ".CAB") kind = akCabinet;
  }
  if (kindToVerify != 0 && kind != kindToVerify) return akUnknown;
  return kind;
}

// ---- archive ----

std::function<bool(const std::string&)>& TVzZipArchive::RemovableQuery() {
  static std::function<bool(const std::string&)> query = sys::IsRemovablePath;
  return query;
}

TVzZipArchive::TVzZipArchive(const std::string& fileName) : TVzArchive(fileName) {
  const bool removable = RemovableQuery() && RemovableQuery()(fileName);
  InstallStream(std::make_unique<TVzSpanStream>(fileName, removable ? mtRemovable : mtLocal));
  status_ = stIdle;
}

TVzZipArchive::TVzZipArchive(const std::string& name, std::unique_ptr<TVzStream> stream)
    : TVzArchive(name), stream_(std::move(stream)) {
  status_ = stIdle;
}

TVzSpanStream* TVzZipArchive::SpanStream() const {
  return dynamic_cast<TVzSpanStream*>(stream_.get());
}

void TVzZipArchive::InstallStream(std::unique_ptr<TVzSpanStream> stream) {
  stream->OnRequestSegment = [this](int segment) { return RequestSegment(segment); };
  stream_ = std::move(stream);
}

std::unique_ptr<TVzSpanStream> TVzZipArchive::NewSegmentStream(const std::string& fileName) {
  auto stream = std::make_unique<TVzSpanStream>(fileName, RemovableDrive ? mtRemovable : mtLocal);
  stream->OnRequestSegment = [this](int segment) { return RequestSegment(segment); };
  return stream;
}

std::string TVzZipArchive::SegmentName(const std::string& archiveName, int n) {
  const size_t slash = archiveName.find_last_of('/');
  const size_t dot = archiveName.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExt ? archiveName.substr(0, dot) : archiveName;
  const std::string ext = hasExt ? archiveName.substr(dot, 4) : std::string();
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02d", ((n % 100) + 100) % 100);
  if (ext.size() <= 2) return stem + "." + digits;
  return stem + ext.substr(0, 2) + digits;
}

bool TVzZipArchive::AskOkCancel(const std::string& text, const std::string& caption) const {
  return OnAskOkCancel && OnAskOkCancel(text, caption);
}

std::string TVzZipArchive::RequestSegment(int segment) {
  auto* span = SpanStream();
  const std::string current = span ? span->FileName() : archiveName_;
  if (RemovableDrive) {
    bool abort = false;
    if (OnRequestNthDisk)
      OnRequestNthDisk(segment + 1, abort);
    else
      abort = !AskOkCancel(VzFormatNumber(LookupMessage(vzmInsertDiskN), segment + 1),
                           LookupMessage(vzmInsertFloppy));
    if (abort) throw EVzUserAbort();
    return current;
  }
  if (OnRequestImage) {
    std::string name = current;
    bool abort = false;
    OnRequestImage(segment, name, abort);
    if (abort) throw EVzUserAbort();
    return name;
  }
  if (AutoSegmentNames) {
    const std::string name = segment == 0 ? archiveName_ : SegmentName(archiveName_, segment);
    if (!sys::FileExists(name)) throw EVzFileNotFound();
    return name;
  }
  if (!AskOkCancel(VzFormatNumber(LookupMessage(37), segment + 1), LookupMessage(34)))
    throw EVzUserAbort();
  return current;
}

void TVzZipArchive::OpenSegment(int n) {
  if (RemovableDrive) {
    // The user swaps disks while asked: no file of the drive stays open across the question
    // (Windows would keep the disk taken out, or read the one put in through a stale file),
    // and the name is opened again from the disk put in.
    bool abort = false;
    if (n >= 0) {
      stream_.reset();
      if (OnRequestNthDisk)
        OnRequestNthDisk(n + 1, abort);
      else
        abort = !AskOkCancel(VzFormatNumber(LookupMessage(vzmInsertDiskN), n + 1),
                             LookupMessage(vzmInsertFloppy));
      if (abort) throw EVzUserAbort();
    }
    auto stream = NewSegmentStream(archiveName_);
    if (CurrentSegment == 0xFFFF && FindEndRecord(*stream) < 0) {
      stream.reset();
      stream_.reset();
      if (OnRequestLastDisk)
        OnRequestLastDisk(abort);
      else
        abort = !AskOkCancel(LookupMessage(vzmInsertLastDisk), LookupMessage(vzmInsertFloppy));
      if (abort) throw EVzUserAbort();
      stream = NewSegmentStream(archiveName_);
    }
    if (n >= 0) stream->Segment = n;
    stream_ = std::move(stream);
    return;
  }

  if (stream_ && FindEndRecord(*stream_) >= 0) return;
  if (OnRequestImage) {
    std::string name = archiveName_;
    bool abort = false;
    OnRequestImage(n, name, abort);
    if (abort) throw EVzUserAbort();
    auto stream = NewSegmentStream(name);
    stream->Segment = n;
    stream_ = std::move(stream);
    return;
  }
  if (n >= 0) {
    const std::string name = n == 0 ? archiveName_ : SegmentName(archiveName_, n);
    if (!sys::FileExists(name)) throw EVzFileNotFound();
    auto stream = NewSegmentStream(name);
    stream->Segment = n;
    stream_ = std::move(stream);
    return;
  }
  AutoSegmentNames = true;
  for (int k = 1; k <= 99; ++k) {
    const std::string name = SegmentName(archiveName_, k);
    if (!sys::FileExists(name)) throw EVzFileNotFound();
    auto stream = NewSegmentStream(name);
    if (FindEndRecord(*stream) >= 0) {
      stream->Segment = k;
      stream_ = std::move(stream);
      return;
    }
  }
  throw EVzFileNotFound();
}

void TVzZipArchive::LoadDirectory() {
  AutoSegmentNames = false;
  items_.Clear();
  PrefixBytes = 0;
  try {
    Locked([&] {
      if (!stream_) throw EVzBadStream();  // a disk request was cancelled
      TVzStream& first = *stream_;
      if (first.Size() == 0) return;
      uint8_t b[4] = {0, 0, 0, 0};
      first.Seek(0, TSeekOrigin::soBeginning);
      first.Read(b, 4);
      const uint32_t sig = VzLoadLe32(b);
      const bool startsPK = b[0] == 'P' && b[1] == 'K';
      if (auto* span = SpanStream()) RemovableDrive = span->MediaType() == mtRemovable;

      int64_t endPos = -1;
      if (sig != kVzSpannedSignature && sig != kVzSplitSignature) endPos = FindEndRecord(first);
      if (endPos < 0) {
        if (!startsPK) {
          status_ = stInvalid;
          throw EVzZipInvalid();
        }
        // Find the last segment; OpenSegment raises when it cannot or the user aborts.  A
        // handler that keeps answering with segments without an end record gives up after
        // as many tries as a set can have segments.
        for (int tries = 0; endPos < 0; ++tries) {
          if (tries == 100) throw EVzFileNotFound();
          OpenSegment(-1);
          endPos = FindEndRecord(*stream_);
        }
        Spanned = true;
      }

      TVzStream& stream = *stream_;
      stream.Seek(endPos, TSeekOrigin::soBeginning);
      endRecord_ = VzReadEndRecord(stream);
      CurrentSegment = endRecord_.NumberOfThisDisk;
      if (auto* span = SpanStream()) span->Segment = CurrentSegment;
      if (CurrentSegment > 0) Spanned = true;

      // A stub prepended without adjusting the offsets: the directory ends at the end
      // record, but its stated offset is short by the stub's size.
      const int64_t statedStart = endRecord_.CentralDirectoryOffset;
      const int64_t actualStart = endPos - static_cast<int64_t>(endRecord_.CentralDirectorySize);
      if (!Spanned && actualStart > statedStart &&
          ReadSignatureAt(stream, statedStart) != kVzCentralFileHeaderSignature &&
          ReadSignatureAt(stream, actualStart) == kVzCentralFileHeaderSignature)
        PrefixBytes = actualStart - statedStart;

      // A directory said to start behind the end record would end the loop below before
      // it begins and pass for an empty archive; it is a damaged archive.
      if (!Spanned && statedStart + PrefixBytes > endPos) throw EVzZipInvalid();
      stream_->Seek(statedStart + PrefixBytes, TSeekOrigin::soBeginning);
      int entries = 0;
      while (stream_->Position() < endPos || CurrentSegment != endRecord_.NumberOfThisDisk) {
        if (Spanned) {
          const bool usedUp = stream_->Position() == stream_->Size();
          if (usedUp || (endRecord_.NumberOfThisDisk > CurrentSegment &&
                         entries == endRecord_.EntriesOnThisDisk)) {
            if (++CurrentSegment > 0xFFFF) throw EVzZipInvalid();
            OpenSegment(CurrentSegment);
          }
        }
        items_.Add(std::make_unique<TVzZipItem>(VzReadCentralHeader(*stream_)));
        ++entries;
        // A total of 0 while entries are present only spoils the progress base.
        const int progress = endRecord_.TotalEntries == 0
                                 ? 100
                                 : std::min(100, entries * 100 / endRecord_.TotalEntries);
        try {
          ReportProgress(progress);
        } catch (const EVzException&) {
          status_ = stInvalid;
          throw;
        }
      }
      if (!MemberDataIsDisjoint()) {
        status_ = stInvalid;
        throw EVzZipInvalid();
      }
      ReportProgress(100);
    });
  } catch (...) {
    if (OnLoad) OnLoad();
    throw;
  }
  if (OnLoad) OnLoad();
}

bool TVzZipArchive::MemberDataIsDisjoint() {
  // Each member occupies at least its fixed local header and its compressed data from its
  // offset on (name and extra field may differ from the central record, so they are not
  // counted: the span is never larger than what the member really occupies, and a sound
  // archive never fails).  Sorted by segment and offset, any overlap shows between
  // neighbours.  Producers write the directory in file order, so sorting is rarely needed.
  struct Span {
    uint32_t Segment;
    int64_t Start;
    int64_t End;
    bool operator<(const Span& o) const {
      return Segment != o.Segment ? Segment < o.Segment : Start < o.Start;
    }
  };
  std::vector<Span> spans;
  spans.reserve(static_cast<size_t>(Count()));
  bool sorted = true;
  for (int i = 0; i < Count(); ++i) {
    const TVzZipDirectoryFileHeader& h = Item(i).Header();
    const int64_t start = static_cast<int64_t>(h.RelativeOffsetOfLocalHeader) + PrefixBytes;
    const Span span{Spanned ? h.DiskNumberStart : 0u, start,
                    start + static_cast<int64_t>(TVzZipLocalFileHeader::kFixedSize) +
                        static_cast<int64_t>(h.CompressedSize)};
    if (!spans.empty() && span < spans.back()) sorted = false;
    spans.push_back(span);
  }
  if (!sorted) std::sort(spans.begin(), spans.end());
  for (size_t i = 1; i < spans.size(); ++i)
    if (spans[i].Segment == spans[i - 1].Segment && spans[i].Start < spans[i - 1].End) return false;
  return true;
}

void TVzZipArchive::ExtractItemToFile(int index, const std::string& name) {
  if (!ExtractToFileHook) throw EVzZipNoExtraction();
  ExtractToFileHook(*this, index, name);
}

void TVzZipArchive::ExtractItemToStream(int index, TVzStream* stream) {
  if (!ExtractToStreamHook) throw EVzZipNoExtraction();
  ExtractToStreamHook(*this, index, stream);
}

void TVzZipArchive::TestItem(int index) {
  if (!TestHook) throw EVzZipNoExtraction();
  TestHook(*this, index);
}

}  // namespace vantor
