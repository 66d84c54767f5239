/*
 * Walks the consecutive ZIP local file headers from offset 0 with a bounds-checked cursor,
 * recording each member's fixed fields, its name and its data offset, then skipping the compressed
 * data to reach the next header. A read past the end throws instead of giving a partial entry.
 */
#include "support/ZipLocal.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vantor::test {
namespace {

// A bounded little-endian cursor: every read checks the remaining length first.
class Cursor {
 public:
  Cursor(const std::vector<uint8_t>& data, uint64_t at) : data_(data), at_(at) {}
  // The first byte is the least significant: with bytes = 2, the bytes 0x34 0x12 give 0x1234.
  uint32_t Le(int bytes) {
    Need(bytes);
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t{data_[at_ + i]} << (8 * i);
    at_ += bytes;
    return v;
  }
  std::string Text(uint32_t length) {
    Need(length);
    std::string s(data_.begin() + static_cast<std::ptrdiff_t>(at_),
                  data_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
    at_ += length;
    return s;
  }
  void Skip(uint64_t length) {
    Need(length);
    at_ += length;
  }
  uint64_t At() const { return at_; }
  // at_ never passes data_.size(), because every advance is checked by Need first, so this
  // subtraction cannot wrap.
  bool Left(uint64_t n) const { return data_.size() - at_ >= n; }

 private:
  void Need(uint64_t n) const {
    if (!Left(n)) throw std::runtime_error("local header runs past the end of the file");
  }
  const std::vector<uint8_t>& data_;
  uint64_t at_;
};

constexpr uint32_t kLocalSignature = 0x04034b50;

}  // namespace

std::vector<ZipLocalEntry> ReadLocalHeaders(const std::vector<uint8_t>& zip) {
  std::vector<ZipLocalEntry> entries;
  Cursor c(zip, 0);
  // Fewer than 4 bytes left, or any other signature such as the central directory's, ends the walk
  // without an error.
  while (c.Left(4)) {
    const uint64_t start = c.At();
    if (c.Le(4) != kLocalSignature) break;
    ZipLocalEntry e;
    e.VersionNeeded = static_cast<uint16_t>(c.Le(2));
    e.Flags = static_cast<uint16_t>(c.Le(2));
    e.Method = static_cast<uint16_t>(c.Le(2));
    e.Time = static_cast<uint16_t>(c.Le(2));
    e.Date = static_cast<uint16_t>(c.Le(2));
    e.Crc32 = c.Le(4);
    e.CompressedSize = c.Le(4);
    e.UncompressedSize = c.Le(4);
    const uint32_t nameLength = c.Le(2);
    const uint32_t extraLength = c.Le(2);
    e.Name = c.Text(nameLength);
    c.Skip(extraLength);
    e.DataOffset = c.At();
    // With flag bit 3 the sizes may be written after the data, so a zero compressed size leaves
    // the next header unlocatable; a nonzero size is taken as it stands.
    if ((e.Flags & 0x0008) != 0 && e.CompressedSize == 0)
      throw std::runtime_error("member at " + std::to_string(start) + " has a data descriptor");
    // Throws if the recorded compressed size runs past the end of the data.
    c.Skip(e.CompressedSize);
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vantor::test
