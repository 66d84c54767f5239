#include "unzip/VzStream.h"

#include <algorithm>
#include <cstring>

namespace vantor {

int64_t TVzStream::Size() {
  const int64_t here = Seek(0, TSeekOrigin::soCurrent);
  const int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(here, TSeekOrigin::soBeginning);
  return end;
}

bool TVzStream::ReadFully(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int64_t got = Read(p, count);
    if (got <= 0) return false;
    p += got;
    count -= got;
  }
  return true;
}

void TVzStream::ReadBuffer(void* buffer, int64_t count) {
  if (!ReadFully(buffer, count)) throw EReadError("Stream read error");
}

void TVzStream::WriteBuffer(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const int64_t put = Write(p, count);
    if (put <= 0) throw EWriteError("Stream write error");
    p += put;
    count -= put;
  }
}

int64_t TVzStream::CopyFrom(TVzStream& source, int64_t count) {
  std::vector<uint8_t> buf(64 * 1024);
  int64_t copied = 0;
  const bool all = count == 0;
  while (all || copied < count) {
    const int64_t want =
        all ? static_cast<int64_t>(buf.size()) : std::min<int64_t>(buf.size(), count - copied);
    const int64_t got = source.Read(buf.data(), want);
    if (got <= 0) {
      if (all) break;
      throw EReadError("Stream read error");
    }
    WriteBuffer(buf.data(), got);
    copied += got;
  }
  return copied;
}

// ---- memory ----

int64_t TVzMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = Size();
  if (count <= 0 || pos_ >= size) return 0;
  const int64_t n = std::min(count, size - pos_);
  std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TVzMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const auto end = static_cast<size_t>(pos_ + count);
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

int64_t TVzMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = pos_;
  if (origin == TSeekOrigin::soEnd) base = Size();
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

// ---- bit bucket ----

int64_t TVzBitBucketStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = pos_;
  if (origin == TSeekOrigin::soEnd) base = size_;
  pos_ = std::max<int64_t>(0, base + offset);
  return pos_;
}

// TVzFileStream is defined by the platform layer (platform/sys/<platform>/FileStream.cpp).

}  // namespace vantor
