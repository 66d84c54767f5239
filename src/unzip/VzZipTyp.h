// The ZIP archive directory: the kind decision for a file, the end-record search, the
// central directory records and the member list, and the segments of spanned sets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "unzip/VzArcTyp.h"
#include "unzip/VzSpanSt.h"
#include "unzip/VzTypes.h"

namespace vantor {

constexpr uint32_t kVzLocalFileHeaderSignature = 0x04034B50;
constexpr uint32_t kVzCentralFileHeaderSignature = 0x02014B50;
constexpr uint32_t kVzEndOfCentralDirSignature = 0x06054B50;
constexpr uint32_t kVzSpannedSignature = 0x08074B50;  // first bytes of a spanned set
constexpr uint32_t kVzSplitSignature = 0x30304B50;    // "PK00": split archive for spanning

// Bits of a member's general-purpose flags.
constexpr uint16_t kVzFlagEncrypted = 0x0001;
constexpr uint16_t kVzFlagImplode8kDictionary = 0x0002;  // imploded: 8 KB window, else 4 KB
constexpr uint16_t kVzFlagImplodeLiteralTree = 0x0004;   // imploded: literals are coded too
constexpr uint16_t kVzFlagDataDescriptor = 0x0008;       // sizes and CRC follow the data

// Compression methods; 1 to 6 are the old ones (shrink, reduce 1-4, implode).
constexpr int kVzMethodStored = 0;
constexpr int kVzMethodShrunk = 1;
constexpr int kVzMethodImploded = 6;
constexpr int kVzMethodDeflated = 8;
constexpr int kVzMethodDeflate64 = 9;

// Central directory file header (46 fixed bytes, then name, extra field and comment).
struct TVzZipDirectoryFileHeader {
  static constexpr size_t kFixedSize = 46;
  uint32_t Signature = 0;
  uint16_t VersionMadeBy = 0;
  uint16_t VersionNeededToExtract = 0;
  uint16_t GeneralPurposeBitFlag = 0;
  uint16_t CompressionMethod = 0;
  uint16_t LastModFileTime = 0;
  uint16_t LastModFileDate = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t FileNameLength = 0;
  uint16_t ExtraFieldLength = 0;
  uint16_t FileCommentLength = 0;
  uint16_t DiskNumberStart = 0;
  uint16_t InternalFileAttributes = 0;
  uint32_t ExternalFileAttributes = 0;
  uint32_t RelativeOffsetOfLocalHeader = 0;
  std::string FileName;  // raw stored bytes
  std::string ExtraField;
  std::string FileComment;
};

// Local file header (30 fixed bytes, then name and extra field).
struct TVzZipLocalFileHeader {
  static constexpr size_t kFixedSize = 30;
  uint32_t Signature = 0;
  uint16_t VersionNeededToExtract = 0;
  uint16_t GeneralPurposeBitFlag = 0;
  uint16_t CompressionMethod = 0;
  uint16_t LastModFileTime = 0;
  uint16_t LastModFileDate = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t FileNameLength = 0;
  uint16_t ExtraFieldLength = 0;
  std::string FileName;
  std::string ExtraField;
};

// End of central directory record (22 fixed bytes, then the comment).
struct TVzZipDirectoryFileFooter {
  static constexpr size_t kFixedSize = 22;
  uint32_t Signature = 0;
  uint16_t NumberOfThisDisk = 0;
  uint16_t DiskWithCentralDirectory = 0;
  uint16_t EntriesOnThisDisk = 0;
  uint16_t TotalEntries = 0;
  uint32_t CentralDirectorySize = 0;
  uint32_t CentralDirectoryOffset = 0;
  uint16_t CommentLength = 0;
  std::string Comment;
};

// Record readers: read at the stream's position; a short record or a wrong signature raises
// EVzZipInvalid (code 28).
TVzZipDirectoryFileHeader VzReadCentralHeader(TVzStream& stream);
TVzZipLocalFileHeader VzReadLocalHeader(TVzStream& stream);
TVzZipDirectoryFileFooter VzReadEndRecord(TVzStream& stream);

class TVzZipItem : public TVzArchiveItem {
 public:
  explicit TVzZipItem(TVzZipDirectoryFileHeader header);
  const TVzZipDirectoryFileHeader& Header() const { return header_; }
  int64_t CompressedSize() const override { return header_.CompressedSize; }
  int64_t UncompressedSize() const override { return header_.UncompressedSize; }
  sys::TLocalTime FileTime() const override;
  uint32_t DosDateTime() const {
    return (static_cast<uint32_t>(header_.LastModFileDate) << 16) | header_.LastModFileTime;
  }
  bool Encrypted() const { return (header_.GeneralPurposeBitFlag & kVzFlagEncrypted) != 0; }
  bool ReadOnly() const { return (header_.ExternalFileAttributes & 0x01) != 0; }

 private:
  TVzZipDirectoryFileHeader header_;
};

class TVzZipArchive;
using TVzZipExtractToFileHook =
    std::function<void(TVzZipArchive& archive, int index, const std::string& name)>;
// Returns false when the CRC did not match and the mismatch went to the failure handler.
using TVzZipExtractToStreamHook =
    std::function<bool(TVzZipArchive& archive, int index, TVzStream* stream)>;
using TVzZipTestHook = std::function<void(TVzZipArchive& archive, int index)>;

class TVzZipArchive : public TVzArchive {
 public:
  // Opens the file read-only as a segment stream ("Full Path Required" for a relative name;
  // open errors pass through).
  explicit TVzZipArchive(const std::string& fileName);
  // Reads an archive from any stream (memory, for tests and fuzzing); no segments.
  TVzZipArchive(const std::string& name, std::unique_ptr<TVzStream> stream);

  TVzStream* Stream() const { return stream_.get(); }
  TVzSpanStream* SpanStream() const;
  const TVzZipDirectoryFileFooter& EndRecord() const { return endRecord_; }
  TVzZipItem& Item(int index) { return static_cast<TVzZipItem&>(items_[index]); }

  std::string Password;
  uint8_t PasswordRetries = 3;
  bool Spanned = false;
  // The segment the stream shows; 0xFFFF until the end record named one.
  int CurrentSegment = 0xFFFF;
  bool RemovableDrive = false;
  bool AutoSegmentNames = false;
  // Bytes in front of the archive that its offsets do not count (a self-extracting stub
  // added without adjusting the offsets); added to every stored offset.
  int64_t PrefixBytes = 0;

  TVzPasswordRequest OnNeedPassword;
  std::function<void(bool& abort)> OnRequestLastDisk;
  std::function<void(int diskNumber, bool& abort)> OnRequestNthDisk;
  // Asks the requests that no handler above answers (its owner shows them to the user);
  // unset, every such request is declined and the member or archive fails as aborted.
  TVzAskOkCancel OnAskOkCancel;
  TVzZipExtractToFileHook ExtractToFileHook;
  TVzZipExtractToStreamHook ExtractToStreamHook;
  TVzZipTestHook TestHook;

  // Whether a path lies on removable media (tests replace it).
  static std::function<bool(const std::string&)>& RemovableQuery();

  void LoadDirectory() override;
  void ExtractItemToFile(int index, const std::string& name) override;
  void ExtractItemToStream(int index, TVzStream* stream) override;
  void TestItem(int index);

  // Replaces the archive stream by the stream of segment n (-1: the last segment).  Raises
  // code 25 for a missing segment and code 9 when a request is aborted.
  void OpenSegment(int n);
  // The generated name of segment n: the extension keeps its dot and first letter and gets
  // n mod 100 as two digits (archive.zip -> archive.z01); segment 0 is the archive itself.
  static std::string SegmentName(const std::string& archiveName, int n);

 private:
  // False when the data of two members overlap (several central entries pointing at one
  // local header, or a member's data holding the next member): such an archive expands far
  // beyond its size and is refused as damaged.
  bool MemberDataIsDisjoint();
  std::unique_ptr<TVzSpanStream> NewSegmentStream(const std::string& fileName);
  // The file name the span stream reopens when it reaches the end of a segment.
  std::string RequestSegment(int segment);
  void InstallStream(std::unique_ptr<TVzSpanStream> stream);
  bool AskOkCancel(const std::string& text, const std::string& caption) const;

  std::unique_ptr<TVzStream> stream_;
  TVzZipDirectoryFileFooter endRecord_;
};

// Kind decision by extension and probes.  kindToVerify 0 decides freely.
TVzArchiveKind DetermineArchiveKind(const std::string& fileName, int kindToVerify = 0);
// 0, akZip or akSpannedZip; the stream position is restored.
TVzArchiveKind ProbeZip(TVzStream& stream);
// 0 or akSelfExtractingZip (an "MZ" or ELF executable followed by a ZIP archive).
TVzArchiveKind ProbeSelfExtracting(TVzStream& stream);
// Offset of the end record (the stream is left at it), or -1 (the stream is left where it
// was).  On a segment stream, finding the record leaves segment switching suspended.
int64_t FindEndRecord(TVzStream& stream);

}  // namespace vantor
