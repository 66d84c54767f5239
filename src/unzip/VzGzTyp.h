// Gzip files (RFC 1952) as archives of one member: the probe, the header and the member's
// extraction through the inflater.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "unzip/VzArcTyp.h"
#include "unzip/VzDates.h"

namespace vantor {

struct TVzGzipHeader {
  static constexpr size_t kFixedSize = 10;
  uint8_t ID1 = 0;
  uint8_t ID2 = 0;
  uint8_t CM = 0;
  uint8_t FLG = 0;
  uint32_t MTIME = 0;
  uint8_t XFL = 0;
  uint8_t OS = 0;
  std::string Extra;     // FEXTRA
  bool HasName = false;  // FNAME
  std::string Name;
  std::string Comment;     // FCOMMENT
  int64_t DataOffset = 0;  // position right after the header

  static constexpr uint8_t FTEXT = 0x01, FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10;
};

// Reads a gzip header at the stream's position (ID1 31, ID2 139, CM 8, then the optional
// parts).  False when the bytes are no gzip header or end inside it; the stream is then at an
// unspecified position.  On success it stands right after the header.
bool VzReadGzipHeader(TVzStream& stream, TVzGzipHeader& header);

// akGzippedTar when the first 512 bytes of the data hold a tar header, akGzip for other gzip
// files, akUnknown for anything else.  The stream position is restored.
TVzArchiveKind VzProbeGzip(TVzStream& stream);

class TVzGzipItem : public TVzArchiveItem {
 public:
  TVzGzipItem(TVzGzipHeader header, int64_t compressedSize);
  const TVzGzipHeader& Header() const { return header_; }
  int64_t CompressedSize() const override { return compressedSize_; }
  int64_t UncompressedSize() const override { return -1; }  // known only from the trailer
  sys::TLocalTime FileTime() const override { return VzUnixSecondsAsLocal(header_.MTIME); }

 private:
  TVzGzipHeader header_;
  int64_t compressedSize_;
};

class TVzGzipArchive : public TVzArchive {
 public:
  // Opens the file read-only; containsTar tells that the data is a tar archive (it is still
  // written out as one file).
  TVzGzipArchive(const std::string& fileName, bool containsTar);
  TVzGzipArchive(const std::string& name, std::unique_ptr<TVzStream> stream, bool containsTar);

  bool ContainsTar() const { return containsTar_; }
  TVzStream* Stream() const { return stream_.get(); }

  void LoadDirectory() override;
  // The one member, whatever index is asked for.
  void ExtractItemToFile(int index, const std::string& name) override;
  // Inflates every gzip member of the file, one after another, into stream, checking each
  // trailer: code 401 "Bad CRC", code 402 "Bad File Size", code 400 "Invalid Gzip" for a
  // missing trailer or a broken following member header.
  void ExtractItemToStream(int index, TVzStream* stream) override;
  // The test run: decodes and checks every member and trailer as above, keeping nothing.
  void TestItem(int index);

 private:
  void Decode(TVzStream* stream, bool testOnly);

  std::unique_ptr<TVzStream> stream_;
  bool containsTar_;
};

}  // namespace vantor
