// Tar archives.
//
// Only the first 345 bytes of each 512-byte header are read: name, mode, sizes, dates, the
// checksum, the entry type, the link name, the magic, owner names and device numbers.  The
// POSIX prefix field lies beyond them, so a ustar name is taken from its 100-byte name field
// alone, and a long name carried by a separate entry (GNU "L", pax "x") is skipped with that
// entry; the regular entry that follows keeps its stored, cut name.
//
// Fixed-width fields are never read past their end: a name of exactly 100 bytes has no zero
// byte, and an octal field may be full of digits.  Octal numbers end at the first byte that
// is not 0-7, so GNU's base-256 sizes read as 0.
//
// An archive is recognised when the checksum over those 345 bytes (the checksum field counted
// as blanks) matches the stored one, or the magic is the old GNU "ustar  " or "GNUtar ".  A
// POSIX header with a non-empty prefix therefore fails the probe unless its checksum happens
// to match.
//
// Only regular entries (type zero byte or "0") are members.  The member list remembers where
// each header lies, so extracting member i reads it directly.
#include "unzip/VzTarTyp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sys/FileStream.h"
#include "unzip/VzConst.h"
#include "unzip/VzExcept.h"

namespace vantor {

namespace {

// Field offsets and widths in the header block.
constexpr size_t kNameOffset = 0, kNameWidth = 100;
constexpr size_t kModeOffset = 100, kModeWidth = 8;
constexpr size_t kSizeOffset = 124, kSizeWidth = 12;
constexpr size_t kMTimeOffset = 136, kMTimeWidth = 12;
constexpr size_t kChkSumOffset = 148, kChkSumWidth = 8;
constexpr size_t kLinkFlagOffset = 156;
constexpr size_t kMagicOffset = 257, kMagicWidth = 8;
static_assert(kMagicOffset + kMagicWidth + 32 + 32 + 8 + 8 == TVzTarHeader::kReadSize,
              "magic, uname, gname, devmajor and devminor end the part that is read");
static_assert(kChkSumOffset + kChkSumWidth == kLinkFlagOffset);

}  // namespace

int64_t VzTarOctal(const uint8_t* field, size_t width) {
  size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  int64_t value = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) value = value * 8 + (field[i] - '0');
  return value;
}

int64_t VzTarChecksum(const uint8_t* block) {
  int64_t sum = 0;
  for (size_t i = 0; i < TVzTarHeader::kReadSize; ++i)
    sum += (i >= kChkSumOffset && i < kChkSumOffset + kChkSumWidth) ? ' ' : block[i];
  return sum;
}

TVzTarHeader VzParseTarHeader(const uint8_t* block) {
  TVzTarHeader h;
  const auto* name = reinterpret_cast<const char*>(block + kNameOffset);
  h.Name.assign(name, strnlen(name, kNameWidth));
  h.Mode = static_cast<uint32_t>(VzTarOctal(block + kModeOffset, kModeWidth));
  h.Size = VzTarOctal(block + kSizeOffset, kSizeWidth);
  h.MTime = VzTarOctal(block + kMTimeOffset, kMTimeWidth);
  h.ChkSum = VzTarOctal(block + kChkSumOffset, kChkSumWidth);
  h.LinkFlag = block[kLinkFlagOffset];
  h.Magic.assign(reinterpret_cast<const char*>(block + kMagicOffset), kMagicWidth);
  return h;
}

TVzArchiveKind VzProbeTarBytes(const uint8_t* data, size_t size) {
  if (size < TVzTarHeader::kReadSize) return akUnknown;
  const TVzTarHeader h = VzParseTarHeader(data);
  if (h.ChkSum == VzTarChecksum(data)) return akTar;
  const std::string magic7 = h.Magic.substr(0, 7);
  if (magic7 == "ustar  " || magic7 == "GNUtar ") return akTar;
  return akUnknown;
}

TVzArchiveKind VzProbeTar(TVzStream& stream) {
  const int64_t start = stream.Position();
  uint8_t block[TVzTarHeader::kReadSize];
  const bool ok = stream.ReadFully(block, sizeof block);
  stream.Seek(start, TSeekOrigin::soBeginning);
  return ok ? VzProbeTarBytes(block, sizeof block) : akUnknown;
}

// ---- members ----

TVzTarItem::TVzTarItem(TVzTarHeader header, int64_t headerOffset)
    : header_(std::move(header)), headerOffset_(headerOffset) {
  fileName_ = header_.Name;
}

// ---- archive ----

TVzTarArchive::TVzTarArchive(const std::string& fileName)
    : TVzArchive(fileName),
      stream_(std::make_unique<sys::TFileStream>(fileName, sys::TFileStream::Mode::fmOpenRead)) {
  status_ = stIdle;
}

TVzTarArchive::TVzTarArchive(const std::string& name, std::unique_ptr<TVzStream> stream)
    : TVzArchive(name), stream_(std::move(stream)) {
  status_ = stIdle;
}

bool TVzTarArchive::ReadHeaderAt(int64_t offset, TVzTarHeader& header) {
  uint8_t block[TVzTarHeader::kReadSize];
  if (stream_->Seek(offset, TSeekOrigin::soBeginning) != offset) return false;
  if (!stream_->ReadFully(block, sizeof block)) return false;
  header = VzParseTarHeader(block);
  return true;
}

bool TVzTarArchive::FindFirst(int64_t& offset, TVzTarHeader& header) {
  offset = 0;
  for (;;) {
    if (!ReadHeaderAt(offset, header)) return false;
    if (header.IsRegularFile()) return true;
    offset += header.EntrySpan();
  }
}

bool TVzTarArchive::FindNext(int64_t& offset, TVzTarHeader& header) {
  for (;;) {
    offset += header.EntrySpan();
    if (!ReadHeaderAt(offset, header)) return false;
    if (header.Name.empty()) return false;
    if (header.IsRegularFile()) return true;
  }
}

void TVzTarArchive::LoadDirectory() {
  items_.Clear();
  try {
    Locked([&] {
      int64_t offset = 0;
      TVzTarHeader header;
      int count = 0;
      for (bool ok = FindFirst(offset, header); ok; ok = FindNext(offset, header)) ++count;

      bool ok = FindFirst(offset, header);
      const int64_t size = stream_->Size();
      while (ok && offset < size) {
        try {
          items_.Add(std::make_unique<TVzTarItem>(header, offset));
        } catch (const std::exception&) {
          throw EVzException("Invalid Item");
        }
        try {
          ReportProgress(Count() * 100 / std::max(count, 1));
        } catch (const EVzException&) {
          status_ = stInvalid;
          throw;
        }
        ok = FindNext(offset, header);
      }
      ReportProgress(100);
    });
  } catch (const EVzException&) {
    if (OnLoad) OnLoad();
    throw;
  } catch (const std::exception&) {
    // A failing read of the file while walking the headers.
    if (OnLoad) OnLoad();
    throw EVzException("Invalid Item");
  }
  if (OnLoad) OnLoad();
}

void TVzTarArchive::ExtractItemToStream(int index, TVzStream* stream) {
  if (!stream) throw EVzBadStream();
  if (index < 0 || index >= Count()) throw EVzException("Index out of range");
  const TVzTarItem& item = Item(index);
  stream_->Seek(item.HeaderOffset() + static_cast<int64_t>(TVzTarHeader::kBlockSize),
                TSeekOrigin::soBeginning);
  std::vector<uint8_t> buffer(64 * 1024);
  const int64_t total = item.Header().Size;
  int64_t copied = 0;
  int last = -1;
  while (copied < total) {
    const int64_t want = std::min<int64_t>(static_cast<int64_t>(buffer.size()), total - copied);
    const int64_t got = stream_->Read(buffer.data(), want);
    if (got <= 0) throw EReadError("Stream read error");  // the archive ends inside the data
    stream->WriteBuffer(buffer.data(), got);
    copied += got;
    const int progress = VzPercentage(copied, total);
    if (progress != last) {
      last = progress;
      ReportItemProgress(progress);
    }
  }
  if (last != 100) ReportItemProgress(100);
}

void TVzTarArchive::ExtractItemToFile(int index, const std::string& name) {
  if (index < 0 || index >= Count()) throw EVzException("Index out of range");
  const TVzTarItem& item = Item(index);
  ExtractToCommittedFile(
      name,
      [&](TVzStream& out) {
        ExtractItemToStream(index, &out);
        return true;
      },
      item.FileTime(), item.ReadOnly());
}

}  // namespace vantor
