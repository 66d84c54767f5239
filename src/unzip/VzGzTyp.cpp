// Gzip files.
//
// The header is ten fixed bytes and then, in this order, the optional FEXTRA (a 16-bit
// length and that many bytes), FNAME and FCOMMENT (zero-terminated, of any length) and FHCRC
// (two bytes, skipped: a wrong header checksum does not stop the data from decoding).  The
// strings are read in pieces and the stream is put back right after each terminator, so a
// name longer than any buffer is taken whole.
//
// A gzip file may hold several members back to back; decompressing it means decompressing
// all of them and concatenating the results.  After each member's trailer (CRC-32, then the
// size modulo 2^32) another member follows when the next bytes are a gzip header; anything
// else after a trailer is padding and is ignored.
//
// The archive shows one member named after the first header's FNAME ("unknown" without it).
// A gzip file holding a tar archive is still one member: the tar archive itself.
#include "unzip/VzGzTyp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sys/FileStream.h"
#include "unzip/VzConst.h"
#include "unzip/VzCrc32.h"
#include "unzip/VzDfDec.h"
#include "unzip/VzExcept.h"
#include "unzip/VzLittleEndian.h"
#include "unzip/VzTarTyp.h"

namespace vantor {

namespace {

// Reads a zero-terminated string; false when the stream ends first.
bool ReadZeroTerminated(TVzStream& stream, std::string& text) {
  text.clear();
  char chunk[256];
  for (;;) {
    const int64_t start = stream.Position();
    const int64_t got = stream.Read(chunk, sizeof chunk);
    if (got <= 0) return false;
    const void* zero = std::memchr(chunk, 0, static_cast<size_t>(got));
    if (zero) {
      const auto n = static_cast<size_t>(static_cast<const char*>(zero) - chunk);
      text.append(chunk, n);
      stream.Seek(start + static_cast<int64_t>(n) + 1, TSeekOrigin::soBeginning);
      return true;
    }
    text.append(chunk, static_cast<size_t>(got));
  }
}

}  // namespace

bool VzReadGzipHeader(TVzStream& stream, TVzGzipHeader& h) {
  uint8_t fixed[TVzGzipHeader::kFixedSize];
  if (!stream.ReadFully(fixed, sizeof fixed)) return false;
  TVzLeCursor c(fixed, sizeof fixed);
  h = TVzGzipHeader{};
  h.ID1 = c.U8();
  h.ID2 = c.U8();
  h.CM = c.U8();
  h.FLG = c.U8();
  h.MTIME = c.U32();
  h.XFL = c.U8();
  h.OS = c.U8();
  if (!c.Ok() || h.ID1 != 0x1F || h.ID2 != 0x8B || h.CM != 8) return false;
  if (h.FLG & TVzGzipHeader::FEXTRA) {
    uint8_t len[2];
    if (!stream.ReadFully(len, 2)) return false;
    h.Extra.resize(VzLoadLe16(len));
    if (!h.Extra.empty() && !stream.ReadFully(h.Extra.data(), h.Extra.size())) return false;
  }
  if (h.FLG & TVzGzipHeader::FNAME) {
    if (!ReadZeroTerminated(stream, h.Name)) return false;
    h.HasName = true;
  }
  if (h.FLG & TVzGzipHeader::FCOMMENT) {
    if (!ReadZeroTerminated(stream, h.Comment)) return false;
  }
  if (h.FLG & TVzGzipHeader::FHCRC) {
    uint8_t crc[2];
    if (!stream.ReadFully(crc, 2)) return false;
  }
  h.DataOffset = stream.Position();
  return true;
}

TVzArchiveKind VzProbeGzip(TVzStream& stream) {
  const int64_t start = stream.Position();
  TVzArchiveKind kind = akUnknown;
  stream.Seek(0, TSeekOrigin::soBeginning);
  TVzGzipHeader header;
  if (VzReadGzipHeader(stream, header)) {
    kind = akGzip;
    // The start of the data decides whether a tar archive is inside.
    TVzMemoryStream head;
    TVzDeflateHelper options;
    options.PartSize = 512;
    try {
      Inflate(&stream, &head, options);
    } catch (const std::exception&) {
      // Data that does not inflate is still a gzip file; extracting it will report why.
    }
    if (VzProbeTarBytes(head.Data().data(), head.Data().size()) == akTar) kind = akGzippedTar;
  }
  stream.Seek(start, TSeekOrigin::soBeginning);
  return kind;
}

// ---- member ----

TVzGzipItem::TVzGzipItem(TVzGzipHeader header, int64_t compressedSize)
    : header_(std::move(header)), compressedSize_(compressedSize) {
  fileName_ = header_.HasName ? header_.Name : "unknown";
}

// ---- archive ----

TVzGzipArchive::TVzGzipArchive(const std::string& fileName, bool containsTar)
    : TVzArchive(fileName),
      stream_(std::make_unique<sys::TFileStream>(fileName, sys::TFileStream::Mode::fmOpenRead)),
      containsTar_(containsTar) {
  status_ = stIdle;
}

TVzGzipArchive::TVzGzipArchive(const std::string& name, std::unique_ptr<TVzStream> stream,
                               bool containsTar)
    : TVzArchive(name), stream_(std::move(stream)), containsTar_(containsTar) {
  status_ = stIdle;
}

void TVzGzipArchive::LoadDirectory() {
  items_.Clear();
  try {
    Locked([&] {
      const int64_t size = stream_->Size();
      if (size == 0) return;
      stream_->Seek(0, TSeekOrigin::soBeginning);
      TVzGzipHeader header;
      if (!VzReadGzipHeader(*stream_, header)) return;
      const int64_t compressed = std::max<int64_t>(0, size - header.DataOffset - 8);
      items_.Add(std::make_unique<TVzGzipItem>(std::move(header), compressed));
      ReportProgress(100 / 1);
      ReportProgress(100);
    });
  } catch (...) {
    if (OnLoad) OnLoad();
    throw;
  }
  if (OnLoad) OnLoad();
}

void TVzGzipArchive::ExtractItemToStream(int, TVzStream* stream) {
  if (!stream) throw EVzBadStream();
  Decode(stream, false);
}

void TVzGzipArchive::TestItem(int) {
  TVzBitBucketStream discard;
  Decode(&discard, true);
}

void TVzGzipArchive::Decode(TVzStream* stream, bool testOnly) {
  if (Count() == 0) throw EVzException(LookupMessage(vzmInvalidGzip), vzmInvalidGzip);
  const int64_t size = stream_->Size();
  stream_->Seek(0, TSeekOrigin::soBeginning);
  TVzGzipHeader header;
  if (!VzReadGzipHeader(*stream_, header))
    throw EVzException(LookupMessage(vzmInvalidGzip), vzmInvalidGzip);
  for (;;) {
    TVzDeflateHelper options;
    if (testOnly) options.Options |= dfoTestOnly;
    options.StreamSize = std::max<int64_t>(1, size - header.DataOffset);
    options.OnProgress = ItemProgressCallback();
    const uint32_t crc = Inflate(stream_.get(), stream, options);
    uint8_t trailer[8];
    if (!stream_->ReadFully(trailer, sizeof trailer))
      throw EVzException(LookupMessage(vzmInvalidGzip), vzmInvalidGzip);
    if (crc != VzLoadLe32(trailer)) throw EVzException(LookupMessage(vzmGzBadCRC), vzmGzBadCRC);
    if (static_cast<uint32_t>(options.NormalSize) != VzLoadLe32(trailer + 4))
      throw EVzException(LookupMessage(vzmGzBadFileSize), vzmGzBadFileSize);
    // Another member follows when the next bytes start a gzip header.
    const int64_t next = stream_->Position();
    uint8_t magic[3];
    if (size - next < static_cast<int64_t>(TVzGzipHeader::kFixedSize) ||
        !stream_->ReadFully(magic, 3) || magic[0] != 0x1F || magic[1] != 0x8B || magic[2] != 8)
      break;
    stream_->Seek(next, TSeekOrigin::soBeginning);
    if (!VzReadGzipHeader(*stream_, header))
      throw EVzException(LookupMessage(vzmInvalidGzip), vzmInvalidGzip);
  }
}

void TVzGzipArchive::ExtractItemToFile(int, const std::string& name) {
  if (Count() == 0) throw EVzException(LookupMessage(vzmInvalidGzip), vzmInvalidGzip);
  const TVzArchiveItem& item = items_[0];
  ExtractToCommittedFile(
      name,
      [&](TVzStream& out) {
        ExtractItemToStream(0, &out);
        return true;
      },
      item.FileTime(), false);
}

}  // namespace vantor
