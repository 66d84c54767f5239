// Extracting one ZIP member.
//
// Sizes and CRC come from the central directory; of the local header only the method, the
// flags (bit 3: the check value of the encryption header is the local time shifted up 16
// bits, because such producers do not know the CRC when they write the header) and the
// lengths of name and extra field are used.  The data is decoded straight from the archive
// stream: stored members in 1 KB pieces, Deflate and Deflate64 through the inflater, the old
// methods through the legacy decoders.
//
// Output goes to a temporary file that becomes the member's file only after the data decoded
// completely and its CRC matched, so a wrong password, an unsupported method, corrupt data or
// a CRC mismatch never leaves a file, and never destroys an older one of the same name.
//
// Passwords: stored and deflated members need one before they start (an empty password is
// "invalid password"); every method tries at most PasswordRetries passwords, asking the
// password handler after each failed header check.
#include "unzip/VzUnzPrc.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "unzip/VzConst.h"
#include "unzip/VzCrc32.h"
#include "unzip/VzDfCryS.h"
#include "unzip/VzDfDec.h"
#include "unzip/VzExcept.h"
#include "unzip/VzLegacy.h"
#include "unzip/VzZipCry.h"

namespace vantor {

namespace {

constexpr int kMaxVersionNeeded = 20;
// Producers that follow the ZIP format record "needs 2.1" for Deflate64 members.
constexpr int kDeflate64VersionNeeded = 21;
constexpr int64_t kStoredPiece = 1024;

// The first password of stored and deflated members: the archive's, else the handler's.
std::string ObtainPassword(TVzZipArchive& archive) {
  if (archive.Password.empty() && archive.OnNeedPassword) {
    std::string answer;
    if (!archive.OnNeedPassword(answer)) throw EVzUserAbort();
    if (!answer.empty()) archive.Password = answer;
  }
  if (archive.Password.empty()) throw EVzZipInvalidPassword();
  return archive.Password;
}

// Tries the archive's passwords on an encrypted member until accept takes one, which then
// becomes the archive's password.
void WithPasswords(TVzZipArchive& archive, const std::string& first,
                   const std::function<bool(const std::string& password)>& accept) {
  archive.Password = VzTryPasswords(first, archive.PasswordRetries, archive.OnNeedPassword, accept);
}

// Rounds part * 100 / total to the nearest whole number, halves to the even one.
int RoundedPercent(int64_t part, int64_t total) {
  if (total <= 0) return 100;
  const int64_t scaled = part * 100;
  int64_t q = scaled / total;
  const int64_t r2 = 2 * (scaled % total);
  if (r2 > total || (r2 == total && (q & 1))) ++q;
  return static_cast<int>(std::min<int64_t>(q, 100));
}

// Passes writes on to the member's output until the member's recorded uncompressed size
// would be exceeded; then the member is damaged (code 28) and nothing more is written.
// Decoders stop at the first refused write, so a member whose data claims a few bytes
// cannot fill the disk.
class TVzBoundedOutput : public TVzStream {
 public:
  TVzBoundedOutput(TVzStream& target, int64_t limit) : target_(target), limit_(limit) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    if (count > limit_ - written_) throw EVzZipInvalid();
    const int64_t put = target_.Write(buffer, count);
    written_ += put;
    return put;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return target_.Seek(offset, origin); }
  int64_t Size() override { return target_.Size(); }

 private:
  TVzStream& target_;
  int64_t limit_;
  int64_t written_ = 0;
};

uint32_t CopyStored(TVzArchive& archive, TVzStream& source, TVzStream& out, int64_t size) {
  uint8_t piece[kStoredPiece];
  uint32_t crc = 0xFFFFFFFF;
  int64_t copied = 0;
  int last = -1;
  while (copied < size) {
    const int64_t got = source.Read(piece, std::min(kStoredPiece, size - copied));
    if (got <= 0) break;  // short data: the CRC comparison decides
    crc = VzCrc32Update(crc, piece, static_cast<size_t>(got));
    out.WriteBuffer(piece, got);
    copied += got;
    const int progress = RoundedPercent(copied, size);
    if (progress != last) {
      last = progress;
      archive.ReportItemProgress(progress);
    }
  }
  if (last != 100) archive.ReportItemProgress(100);
  return ~crc;
}

// Where one member's data lies and what decoding it needs.
struct TMemberData {
  TVzZipArchive& Archive;
  TVzZipItem& Item;
  TVzStream& Source;
  int64_t Offset;       // the first byte behind the local header
  uint32_t CheckValue;  // what the encryption header of an encrypted member repeats
  bool Encrypted;
  bool TestOnly;  // only the CRC is wanted: the output is discarded
};

uint32_t ExtractStored(const TMemberData& m, TVzStream& out) {
  const int64_t size = m.Item.UncompressedSize();
  if (!m.Encrypted) return CopyStored(m.Archive, m.Source, out, size);
  std::unique_ptr<TVzDfDecryptStream> decrypted;
  WithPasswords(m.Archive, ObtainPassword(m.Archive), [&](const std::string& password) {
    m.Source.Seek(m.Offset, TSeekOrigin::soBeginning);
    decrypted = std::make_unique<TVzDfDecryptStream>(&m.Source, password, m.CheckValue);
    return decrypted->VerifyHeader();
  });
  return CopyStored(m.Archive, *decrypted, out, size);
}

uint32_t ExtractDeflated(const TMemberData& m, TVzStream& out, bool deflate64) {
  TVzDeflateHelper options;
  if (deflate64) options.Options |= dfoDeflate64;
  if (m.TestOnly) options.Options |= dfoTestOnly;
  options.StreamSize = m.Item.CompressedSize();
  options.OnProgress = m.Archive.ItemProgressCallback();
  if (!m.Encrypted) return Inflate(&m.Source, &out, options);
  options.CheckValue = m.CheckValue;
  uint32_t crc = 0;
  WithPasswords(m.Archive, ObtainPassword(m.Archive), [&](const std::string& password) {
    m.Source.Seek(m.Offset, TSeekOrigin::soBeginning);
    options.Passphrase = password;
    try {
      crc = Inflate(&m.Source, &out, options);
      return true;
    } catch (const EVzInflatePasswordError&) {
      return false;
    }
  });
  return crc;
}

uint32_t ExtractLegacy(const TMemberData& m, TVzStream& out, int method) {
  const uint16_t flags = m.Item.Header().GeneralPurposeBitFlag;
  TVzLegacyMember member;
  member.CompressedSize = m.Item.CompressedSize();
  member.UncompressedSize = m.Item.UncompressedSize();
  member.Method = method;
  member.DictionarySize = (flags & kVzFlagImplode8kDictionary) ? 8192 : 4096;
  member.TreeCount = (flags & kVzFlagImplodeLiteralTree) ? 3 : 2;
  member.OnProgress = m.Archive.ItemProgressCallback();
  std::unique_ptr<TVzZDecoder> decoder;
  if (m.Encrypted)
    decoder = std::make_unique<TVzZDecoder>(m.Archive.Password, true, m.CheckValue, &m.Source,
                                            m.Archive.PasswordRetries, m.Archive.OnNeedPassword);
  const uint32_t crc = DecodeLegacyMember(&m.Source, &out, member, decoder.get());
  if (decoder) m.Archive.Password = decoder->Password();
  return crc;
}

// Decodes member index into stream (see VzZipExtractToStream); testOnly discards the output.
bool DecodeMember(TVzZipArchive& archive, int index, TVzStream* stream, bool testOnly) {
  if (!stream) throw EVzBadStream();
  TVzZipItem& item = archive.Item(index);
  const TVzZipDirectoryFileHeader& central = item.Header();
  const int versionNeeded = central.VersionNeededToExtract & 0xFF;
  const bool deflate64 = (central.CompressionMethod & 0xFF) == kVzMethodDeflate64;
  if (versionNeeded > kMaxVersionNeeded && !(deflate64 && versionNeeded == kDeflate64VersionNeeded))
    throw EVzZipVersion();

  if (archive.Spanned && central.DiskNumberStart != archive.CurrentSegment) {
    archive.CurrentSegment = central.DiskNumberStart;
    TVzSpanStream* span = archive.SpanStream();
    if (!span) throw EVzZipBadSpanStream();
    if (span->Segment != central.DiskNumberStart) archive.OpenSegment(central.DiskNumberStart);
  }
  if (!archive.Stream()) throw EVzBadStream();  // an earlier disk request was cancelled

  TVzStream& source = *archive.Stream();
  const int64_t headerOffset =
      static_cast<int64_t>(central.RelativeOffsetOfLocalHeader) + archive.PrefixBytes;
  if (source.Seek(headerOffset, TSeekOrigin::soBeginning) != headerOffset) throw EVzZipInvalid();
  const TVzZipLocalFileHeader local = VzReadLocalHeader(source);
  // Producers that write the sizes and CRC behind the data do not know the CRC when they
  // write the encryption header: its check value is then the local time shifted up 16 bits.
  const uint32_t checkValue = (local.GeneralPurposeBitFlag & kVzFlagDataDescriptor)
                                  ? static_cast<uint32_t>(local.LastModFileTime) << 16
                                  : central.Crc32;
  const TMemberData member{archive,          item,    source, source.Position(), checkValue,
                           item.Encrypted(), testOnly};

  TVzBoundedOutput output(*stream, item.UncompressedSize());
  const int method = local.CompressionMethod & 0xFF;
  uint32_t crc = 0;
  if (method == kVzMethodStored)
    crc = ExtractStored(member, output);
  else if (method == kVzMethodDeflated || method == kVzMethodDeflate64)
    crc = ExtractDeflated(member, output, method == kVzMethodDeflate64);
  else if (method >= kVzMethodShrunk && method <= kVzMethodImploded)
    crc = ExtractLegacy(member, output, central.CompressionMethod & 0xFF);
  else
    throw EVzZipInvalidMethod();

  if (crc != central.Crc32) {
    if (archive.OnItemFailure) {
      archive.ReportItemFailure(item, ptExtract, ecArchive, vzmBadCRC, LookupMessage(vzmBadCRC));
      return false;
    }
    throw EVzZipBadCRC();
  }
  return true;
}

}  // namespace

bool VzZipExtractToStream(TVzZipArchive& archive, int index, TVzStream* stream) {
  return DecodeMember(archive, index, stream, false);
}

void VzZipExtractToFile(TVzZipArchive& archive, int index, const std::string& name) {
  TVzZipItem& item = archive.Item(index);
  archive.ExtractToCommittedFile(
      name, [&](TVzStream& out) { return VzZipExtractToStream(archive, index, &out); },
      item.FileTime(), item.ReadOnly());
}

void VzZipTestItem(TVzZipArchive& archive, int index) {
  TVzZipItem& item = archive.Item(index);
  const TVzZipDirectoryFileHeader& central = item.Header();
  TVzStream& source = *archive.Stream();
  const int64_t headerOffset =
      static_cast<int64_t>(central.RelativeOffsetOfLocalHeader) + archive.PrefixBytes;
  if (source.Seek(headerOffset, TSeekOrigin::soBeginning) != headerOffset) throw EVzZipInvalid();
  const TVzZipLocalFileHeader local = VzReadLocalHeader(source);
  if (local.VersionNeededToExtract != central.VersionNeededToExtract ||
      local.GeneralPurposeBitFlag != central.GeneralPurposeBitFlag ||
      local.LastModFileTime != central.LastModFileTime ||
      local.LastModFileDate != central.LastModFileDate || local.Crc32 != central.Crc32 ||
      local.CompressedSize != central.CompressedSize ||
      local.UncompressedSize != central.UncompressedSize || local.FileName != central.FileName ||
      local.ExtraField != central.ExtraField)
    throw EVzZipInvalidLFH();
  TVzBitBucketStream discard;
  DecodeMember(archive, index, &discard, true);
}

void VzInstallZipExtraction(TVzZipArchive& archive) {
  archive.ExtractToFileHook = VzZipExtractToFile;
  archive.ExtractToStreamHook = VzZipExtractToStream;
  archive.TestHook = VzZipTestItem;
}

}  // namespace vantor
