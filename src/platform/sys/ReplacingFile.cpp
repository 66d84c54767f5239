// Whole files and downloads written through the commit-or-discard output file.
#include "platform/sys/FileUtil.h"
#include "platform/sys/OutputFile.h"

namespace vantor::sys {

void WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& data) {
  // The same commit-or-discard file that extracted members go through; the data is also
  // made durable before the rename, since it is the whole result of a transfer.
  TOutputFile out(path);
  out.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  out.Sync();
  out.Commit();
}

TReplacingFile::TReplacingFile(const std::string& path)
    : out_(std::make_unique<TOutputFile>(path)) {}

TReplacingFile::~TReplacingFile() = default;

void TReplacingFile::Write(const void* data, size_t size) {
  // Pieces are gathered into writes of a quarter megabyte; the file never holds more.
  constexpr size_t kChunk = 256 * 1024;
  const char* p = static_cast<const char*>(data);
  if (buffer_.size() + size > kChunk) {
    out_->WriteThrough(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
  if (size >= kChunk) {
    out_->WriteThrough(p, size);
    return;
  }
  if (buffer_.capacity() < kChunk) buffer_.reserve(kChunk);
  buffer_.append(p, size);
}

void TReplacingFile::Commit() {
  out_->WriteThrough(buffer_.data(), buffer_.size());
  buffer_.clear();
  out_->Sync();
  out_->Commit();
}

}  // namespace vantor::sys
