/*
 * Builds TStream's exact reads, whole-buffer reads and writes, size and copying from the three
 * virtual primitives Read, Write and Seek. Each helper loops until the count is met. A short
 * transfer becomes EReadError or EWriteError, or a false result for ReadFully.
 */
#include "platform/sys/Stream.h"

#include <algorithm>
#include <vector>

namespace vantor::sys {

// Seeks to the end to learn the size, then returns to the saved position, so the position is
// unchanged afterwards.
int64_t TStream::Size() {
  const int64_t here = Seek(0, TSeekOrigin::soCurrent);
  const int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(here, TSeekOrigin::soBeginning);
  return end;
}

bool TStream::ReadFully(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int64_t got = Read(p, count);
    if (got <= 0) return false;
    p += got;
    count -= got;
  }
  return true;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (!ReadFully(buffer, count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const int64_t put = Write(p, count);
    if (put <= 0) throw EWriteError("Stream write error");
    p += put;
    count -= put;
  }
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  std::vector<uint8_t> buf(64 * 1024);
  int64_t copied = 0;
  // A count of 0 means copy until the source runs dry; then an empty read ends the copy instead of
  // raising EReadError.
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

}  // namespace vantor::sys
