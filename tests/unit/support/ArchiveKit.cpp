/*
 * Test helpers over the filesystem and zlib: byte-exact file reads and writes, directory checks
 * that do not follow links, the fixture manifest parser, raw Deflate, gzip inflation, CRC-32 and a
 * ZIP writer. BuildZip builds on the others: it compresses with RawDeflate, checksums with Crc32Of
 * and writes every little-endian field through Put16 and Put32, so that each header field can be
 * overridden by a ZipEntry or ZipLayout value. Paths are taken as UTF-8 strings and pass through
 * Utf8Path before any file call.
 */
#include "support/ArchiveKit.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vantor::test {

namespace {

// The tests' paths are UTF-8, as the program's (the Windows runtime would read a narrow path in
// the ANSI code page).
std::filesystem::path Utf8Path(const std::string& path) {
  // Builds the path from a char8_t copy of the bytes, so no locale conversion touches them.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(Utf8Path(path), std::ios::binary);
  // A missing or unreadable file throws instead of giving an empty string; binary mode keeps CR LF
  // bytes unchanged on Windows.
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // trunc drops any earlier content, so a shorter write leaves no old tail behind.
  std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  // symlink_status describes the link itself, so a dangling link still counts as existing; with
  // the error_code overload, a path that cannot be examined gives false instead of throwing.
  return std::filesystem::exists(std::filesystem::symlink_status(Utf8Path(path), ec));
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::symlink_status(Utf8Path(path), ec));
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // A missing or unreadable directory sets ec and yields an empty list rather than throwing.
  for (const auto& entry : std::filesystem::directory_iterator(Utf8Path(path), ec)) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  // Sorted by byte value, because directory order differs between systems and file systems.
  std::sort(names.begin(), names.end());
  return names;
}

std::string DataFile(const std::string& name) {
  return std::string(VANTOR_TEST_DATA) + "/" + name;
}

std::vector<ManifestRow> ReadManifest() {
  std::istringstream in(ReadFileBytes(DataFile("MANIFEST.tsv")));
  std::vector<ManifestRow> rows;
  std::string line;
  // The first line holds the column headings and is dropped.
  std::getline(in, line);  // heading
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ls(line);
    std::string cell;
    while (std::getline(ls, cell, '\t')) f.push_back(cell);
    // Rows with fewer than nine tab-separated cells, blank lines included, are skipped; Notes is
    // the ninth cell.
    if (f.size() < 9) continue;
    ManifestRow r;
    r.Archive = f[0];
    r.Member = f[1];
    r.Method = f[2];
    r.Flags = f[3];
    r.Password = f[4] == "-" ? "" : f[4];
    // "-" marks no password and an unknown size; -1 matches ManifestRow's default, and a
    // non-numeric size makes stoll throw.
    r.Size = f[5] == "-" ? -1 : std::stoll(f[5]);
    r.Sha256 = f[6];
    r.Notes = f[8];
    rows.push_back(r);
  }
  return rows;
}

std::string RawDeflate(const std::string& data) {
  z_stream z{};
  // Level 9, window bits -15 for a raw stream with a 32 KiB window and no zlib header or trailer,
  // memory level 8.
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // Sized from deflateBound plus 16 bytes of slack, so one Z_FINISH call writes the whole stream
  // and the check below can demand Z_STREAM_END.
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  // total_out is the number of bytes actually written; the buffer is trimmed to it.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Gunzip(const std::string& gz) {
  z_stream z{};
  // Adding 16 to MAX_WBITS makes zlib expect a gzip header and trailer.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2");
  std::string out;
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  z.avail_in = static_cast<uInt>(gz.size());
  int rc = Z_OK;
  // Each pass refills the 64 KiB buffer and appends what inflate wrote; Z_OK means more may
  // follow. Z_STREAM_END or any error ends the loop, and the check after inflateEnd throws on
  // anything but a complete stream.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gunzip");
  return out;
}

uint32_t Crc32Of(const std::string& data) {
  // A starting value of 0 gives the plain CRC-32 of the buffer, the value ZIP headers hold.
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

namespace {

void Put16(std::string& s, uint32_t v) {
  // Little-endian, as ZIP fields are: 0x1234 appends 0x34, then 0x12. Bits above 16 are dropped.
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  // Low half first: 0x04034B50 becomes the bytes 50 4B 03 04.
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

}  // namespace

std::string BuildZip(const std::vector<ZipEntry>& entries, const ZipLayout& layout) {
  std::string body;     // from the first local header on
  std::string central;  // the central directory
  // Recorded offsets count the prefix unless OffsetsCountPrefix is false; then a 100-byte stub
  // still comes first, but the first local header is recorded at 0.
  const uint32_t base = layout.OffsetsCountPrefix ? static_cast<uint32_t>(layout.Prefix.size()) : 0;
  std::vector<uint32_t> offsets;
  for (const ZipEntry& e : entries) {
    // Method 0 stores Data as it is, 8 deflates it here, and any other method writes Compressed
    // unchanged.
    const std::string stored = e.Method == 0   ? e.Data
                               : e.Method == 8 ? RawDeflate(e.Data)
                                               : e.Compressed;
    // CRC and uncompressed size default to those of Data before compression; an override writes
    // exactly the given value into both headers.
    const uint32_t crc = e.Crc ? *e.Crc : Crc32Of(e.Data);
    const uint32_t size = e.RecordedSize ? *e.RecordedSize : static_cast<uint32_t>(e.Data.size());
    // A shared entry reuses an earlier entry's offset; offsets.at throws std::out_of_range if the
    // index names no entry already handled.
    const uint32_t offset =
        e.SharesLocalOf ? offsets.at(*e.SharesLocalOf) : base + static_cast<uint32_t>(body.size());
    offsets.push_back(offset);
    // A shared entry gets only a central record, which points into another member's bytes.
    if (!e.SharesLocalOf) {
      // local file header: signature, version needed, flags, method, time, date, CRC-32,
      // compressed size, uncompressed size, name length, extra length, name
      Put32(body, 0x04034B50);
      Put16(body, e.VersionNeeded);
      Put16(body, e.Flags);
      Put16(body, e.Method);
      Put16(body, e.Time);
      Put16(body, e.Date);
      Put32(body, crc);
      Put32(body, static_cast<uint32_t>(stored.size()));
      Put32(body, size);
      Put16(body, static_cast<uint32_t>(e.Name.size()));
      Put16(body, static_cast<uint32_t>(e.Extra.size()));
      body += e.Name;
      body += e.Extra;
      // One stored entry "a.txt" with 3 bytes takes 30 header bytes + 5 name + 3 data = 38 bytes.
      body += stored;
    }
    // central directory file header: signature, version made by, version needed, flags,
    // method, time, date, CRC-32, sizes, name/extra/comment lengths, disk number start,
    // internal attributes, external attributes, local header offset, name
    Put32(central, 0x02014B50);
    Put16(central, e.MadeBy);
    Put16(central, e.VersionNeeded);
    Put16(central, e.Flags);
    Put16(central, e.Method);
    Put16(central, e.Time);
    Put16(central, e.Date);
    Put32(central, crc);
    Put32(central, static_cast<uint32_t>(stored.size()));
    Put32(central, size);
    Put16(central, static_cast<uint32_t>(e.Name.size()));
    Put16(central, static_cast<uint32_t>(e.Extra.size()));
    // Comment length 0, then the disk number, then internal attributes 0.
    Put16(central, 0);
    Put16(central, e.Disk);
    Put16(central, 0);
    Put32(central, e.ExternalAttributes);
    Put32(central, offset);
    central += e.Name;
    central += e.Extra;
  }
  std::string out = layout.Prefix + body;
  // Counts the prefix under the same rule as base; in the one-entry example without a prefix it is
  // 38, and the central record that follows is 46 + 5 = 51 bytes.
  const uint32_t cdOffset = base + static_cast<uint32_t>(body.size());
  out += central;
  // These bytes come after the directory but are counted neither in its size nor in its offset.
  out += layout.BetweenDirectoryAndEnd;
  const auto count = static_cast<uint32_t>(entries.size());
  // end record: signature, this disk, directory disk, entries here, total entries,
  // directory size, directory offset, comment length, comment
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  // Both counts take the override; otherwise Put16 keeps only the low 16 bits of the real count.
  Put16(out, layout.TotalEntries ? *layout.TotalEntries : count);
  Put16(out, layout.TotalEntries ? *layout.TotalEntries : count);
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, cdOffset);
  // The length may be set to disagree with the Comment bytes appended. The end record is 22 bytes
  // before its comment, so the one-entry example totals 38 + 51 + 22 = 111 bytes.
  Put16(out, layout.CommentLength ? *layout.CommentLength
                                  : static_cast<uint32_t>(layout.Comment.size()));
  out += layout.Comment;
  out += layout.AfterEnd;
  return out;
}

}  // namespace vantor::test
