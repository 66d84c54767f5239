// Helpers of the archive tests (scratch directories: ScratchDir.h): file reading and writing, the
// fixtures' manifest, and a small ZIP writer whose every field can be set (for the malformed
// and unusual archives that no real producer writes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/ScratchDir.h"

namespace vantor::test {

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);
// A directory itself, not a link to one.
bool IsDirectory(const std::string& path);
// Names in a directory (without "." and ".."), sorted.
std::vector<std::string> ListDir(const std::string& path);

// The absolute path of a file in tests/data.
std::string DataFile(const std::string& name);

// One row of tests/data/MANIFEST.tsv.
struct ManifestRow {
  std::string Archive, Member, Method, Flags, Password, Sha256, Notes;
  int64_t Size = -1;
  bool Broken() const { return Notes.find("BROKEN") != std::string::npos; }
};
std::vector<ManifestRow> ReadManifest();

// Raw Deflate (no zlib header) of data, by zlib.
std::string RawDeflate(const std::string& data);
uint32_t Crc32Of(const std::string& data);
// The data of a (single-member) gzip file, by zlib.
std::string Gunzip(const std::string& gz);

// A member as the ZIP writer stores it.
struct ZipEntry {
  std::string Name{};
  std::string Data{};        // the member's bytes
  uint16_t Method = 0;       // 0 stored, 8 deflated (compressed here); others: Compressed
  std::string Compressed{};  // data as stored for other methods
  uint16_t Flags = 0;
  uint16_t VersionNeeded = 20;
  uint16_t Time = 0x6000;  // 12:00:00
  uint16_t Date = 0x5821;  // 1 January 2024
  uint32_t ExternalAttributes = 0;
  std::optional<uint32_t> Crc{};  // default: the CRC-32 of Data
  uint16_t Disk = 0;
  uint16_t MadeBy = 20;                    // version made by: high byte the host (0 MS-DOS, 3 Unix)
  std::string Extra{};                     // extra field, in the local and the central header
  std::optional<uint32_t> RecordedSize{};  // uncompressed size in both headers (default: Data's)
  // The central entry points at the local header of that earlier entry; no local header or
  // data of its own is written.
  std::optional<size_t> SharesLocalOf{};
};

struct ZipLayout {
  std::string Prefix{};  // bytes before the archive (a stub)
  bool OffsetsCountPrefix = true;
  std::string BetweenDirectoryAndEnd{};  // stray bytes after the central directory
  std::string Comment{};
  std::optional<uint16_t> CommentLength{};  // default: Comment's length
  std::optional<uint16_t> TotalEntries{};   // default: the number of entries
  std::string AfterEnd{};                   // junk after the end record and comment
};

std::string BuildZip(const std::vector<ZipEntry>& entries, const ZipLayout& layout = {});

}  // namespace vantor::test
