// The engine's own byte streams: a growable stream in memory and the bit bucket.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sys/Stream.h"

namespace vantor {

// The engine reads and writes through the platform's byte streams.
using sys::TSeekOrigin;
using TVzStream = sys::TStream;

// A growable stream in memory.
class TVzMemoryStream : public TVzStream {
 public:
  TVzMemoryStream() = default;
  explicit TVzMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t>& Data() { return data_; }
  void Clear() {
    data_.clear();
    pos_ = 0;
  }

 private:
  std::vector<uint8_t> data_;
  int64_t pos_ = 0;
};

// A stream that counts what is written and keeps nothing (test-only decoding).
class TVzBitBucketStream : public TVzStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override {
    size_ += count;
    pos_ += count;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return size_; }

 private:
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

}  // namespace vantor
