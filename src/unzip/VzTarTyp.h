// Tar archives: the header probe, the member list and member extraction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "unzip/VzArcTyp.h"
#include "unzip/VzDates.h"

namespace vantor {

// The first 345 bytes of a 512-byte tar header block, field by field.
struct TVzTarHeader {
  static constexpr size_t kBlockSize = 512;
  static constexpr size_t kReadSize = 345;  // up to the end of devminor
  std::string Name;                         // up to the first zero of the 100-byte field
  uint32_t Mode = 0;
  int64_t Size = 0;
  int64_t MTime = 0;
  int64_t ChkSum = 0;
  uint8_t LinkFlag = 0;
  std::string Magic;  // the 8-byte field as stored
  bool IsRegularFile() const { return LinkFlag == 0 || LinkFlag == '0'; }
  // Bytes from this header to the next: the block plus the data rounded up to 512.
  int64_t EntrySpan() const { return 512 + (Size + 511) / 512 * 512; }
};

// Reads the header fields from 345 bytes (never past them).
TVzTarHeader VzParseTarHeader(const uint8_t* block);
// Octal number of a field: leading blanks skipped, digits 0-7 up to the first other byte or
// the end of the field; a field of blanks is 0.
int64_t VzTarOctal(const uint8_t* field, size_t width);
// Sum of the 345 bytes with the checksum field counted as blanks.
int64_t VzTarChecksum(const uint8_t* block);
// akTar when the 345 bytes at the stream's position carry a matching checksum or the magic
// "ustar  " or "GNUtar "; else akUnknown.  The position is restored.
TVzArchiveKind VzProbeTar(TVzStream& stream);
TVzArchiveKind VzProbeTarBytes(const uint8_t* data, size_t size);

class TVzTarItem : public TVzArchiveItem {
 public:
  TVzTarItem(TVzTarHeader header, int64_t headerOffset);
  const TVzTarHeader& Header() const { return header_; }
  int64_t HeaderOffset() const { return headerOffset_; }
  int64_t CompressedSize() const override { return header_.Size; }
  int64_t UncompressedSize() const override { return header_.Size; }
  sys::TLocalTime FileTime() const override { return VzUnixSecondsAsLocal(header_.MTime); }
  // Read-only when the mode lacks the owner-write bit (octal 200).
  bool ReadOnly() const { return (header_.Mode & 0200) == 0; }

 private:
  TVzTarHeader header_;
  int64_t headerOffset_;
};

class TVzTarArchive : public TVzArchive {
 public:
  // Opens the file read-only; open errors pass through.
  explicit TVzTarArchive(const std::string& fileName);
  TVzTarArchive(const std::string& name, std::unique_ptr<TVzStream> stream);

  TVzTarItem& Item(int index) { return static_cast<TVzTarItem&>(items_[index]); }
  TVzStream* Stream() const { return stream_.get(); }

  // Errors while reading the list give "Invalid Item"; an abort code 9.
  void LoadDirectory() override;
  void ExtractItemToFile(int index, const std::string& name) override;
  // "Index out of range" for an index that names no member.
  void ExtractItemToStream(int index, TVzStream* stream) override;

 private:
  // The scans over the archive: the first regular entry, and the next regular entry after
  // the one at offset (ending at a header with an empty name).  False when none is found.
  bool FindFirst(int64_t& offset, TVzTarHeader& header);
  bool FindNext(int64_t& offset, TVzTarHeader& header);
  bool ReadHeaderAt(int64_t offset, TVzTarHeader& header);

  std::unique_ptr<TVzStream> stream_;
};

}  // namespace vantor
