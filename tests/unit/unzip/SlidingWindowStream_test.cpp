// The sliding window stream: what it passes on, what it lets a decoder read back, and
// the misuses it refuses with their exact texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "unzip/VzExcept.h"
#include "unzip/VzSWStm.h"

namespace vantor {
namespace {

// Window starts and positions are checked against multiples of this chunk size; the window always
// keeps between four and five chunks past its start.
constexpr int64_t kChunk = TvzSlidingWindowStream::kChunkSize;

// Byte i is (i * 31 + i / 256) mod 256. Because 31 is odd, the values repeat every 256 bytes, and
// the i / 256 term shifts each 256-byte block (v[0] = 0, v[256] = 1), so a read from a wrong
// offset does not match by chance.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 31 + i / 256);
  return v;
}

// Seeks to an absolute position, then shrinks the vector to the count Read returned, so a short
// read shows up as a shorter result.
std::vector<uint8_t> ReadAt(TvzSlidingWindowStream& s, int64_t position, int64_t count) {
  std::vector<uint8_t> v(static_cast<size_t>(count));
  s.Seek(position, TSeekOrigin::soBeginning);
  v.resize(static_cast<size_t>(s.Read(v.data(), count)));
  return v;
}

// Writes 100000 bytes in uneven pieces and checks, after every piece, where the window divides its
// bytes between the target and itself.
TEST(SlidingWindowStream, PassesOnOlderChunksAndKeepsTheLast32KReadable) {
  const std::vector<uint8_t> data = Pattern(100000);
  TVzMemoryStream target;
  TvzSlidingWindowStream window(&target);
  size_t written = 0;
  size_t piece = 1;
  while (written < data.size()) {
    const size_t n = std::min(piece, data.size() - written);
    window.WriteBuffer(data.data() + written, static_cast<int64_t>(n));
    written += n;
    // Piece sizes run 1, 10, 37, 118, 361, 1090, 3277, 9838, 29521; the next, 88570, is over the
    // limit, so the run starts again at 1.
    piece = piece * 3 + 7;  // odd sizes, across chunk borders, up to the 32 KB limit
    if (piece > 32768) piece = 1;

    // The target holds exactly the chunks that left the window, the window everything after.
    const int64_t start = window.WindowStart();
    // Until the first chunk leaves, the window start is negative and the target is still empty.
    ASSERT_EQ(target.Size(), std::max<int64_t>(start, 0));
    ASSERT_EQ(start % kChunk, 0);
    ASSERT_LE(static_cast<int64_t>(written) - start, 5 * kChunk);
    ASSERT_GE(static_cast<int64_t>(written) - start, 4 * kChunk);
    EXPECT_TRUE(std::equal(target.Data().begin(), target.Data().end(), data.begin()));

    // The last 32 KB (or everything so far) reads back.
    const int64_t from = std::max<int64_t>(0, static_cast<int64_t>(written) - 32768);
    const std::vector<uint8_t> back = ReadAt(window, from, static_cast<int64_t>(written) - from);
    ASSERT_TRUE(std::equal(back.begin(), back.end(), data.begin() + from));
    // Write refuses any position but the end, so the read position is moved back before the next
    // piece.
    window.Seek(0, TSeekOrigin::soEnd);
  }
  // Flush sends the bytes still held in the window, so the target ends with all 100000.
  window.Flush();
  EXPECT_TRUE(target.Data() == data);
}

// Before anything is written, the window starts 32768 bytes before position 0, and that span reads
// back as zeros.
TEST(SlidingWindowStream, PositionsBeforeTheStartOfOutputReadAsZero) {
  TVzMemoryStream target;
  TvzSlidingWindowStream window(&target);
  EXPECT_EQ(window.WindowStart(), -32768);
  const std::vector<uint8_t> abc = {'a', 'b', 'c'};
  window.WriteBuffer(abc.data(), 3);
  EXPECT_EQ(ReadAt(window, -32768, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  // Ten bytes are asked for from -2, but only five exist up to the end at 3: two zeros, then
  // "abc".
  EXPECT_EQ(ReadAt(window, -2, 10), (std::vector<uint8_t>{0, 0, 'a', 'b', 'c'}))
      << "a read stops at what was written";
  window.Flush();
  EXPECT_EQ(target.Data(), abc) << "nothing before position 0 reaches the target";
}

// A single Write call takes only 32768 of the 40000 bytes, and WriteBuffer finishes the rest; a
// Read call is capped the same way.
TEST(SlidingWindowStream, MovesAtMost32KPerCall) {
  TVzMemoryStream target;
  TvzSlidingWindowStream window(&target);
  const std::vector<uint8_t> data = Pattern(40000);
  EXPECT_EQ(window.Write(data.data(), 40000), 32768);
  window.WriteBuffer(data.data() + 32768, 40000 - 32768);
  std::vector<uint8_t> back(40000);
  // The end is at 40000, so this is position 4000. The read covers 4000 up to 36768.
  window.Seek(-36000, TSeekOrigin::soEnd);
  EXPECT_EQ(window.Read(back.data(), 40000), 32768);
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 32768, data.begin() + 4000));
}

// The target already holds three bytes, and the window's output follows them.
TEST(SlidingWindowStream, ReleaseWritesWhatItStillHolds) {
  const std::vector<uint8_t> data = Pattern(50000);
  TVzMemoryStream target;
  const std::vector<uint8_t> head = {'H', 'D', 'R'};
  target.WriteBuffer(head.data(), 3);  // output starts where the target stood
  {
    TvzSlidingWindowStream window(&target);
    window.WriteBuffer(data.data(), 30000);
    window.WriteBuffer(data.data() + 30000, 20000);
    // While the window lives, part of the data is still held back. Destroying it at the closing
    // brace writes the rest.
    EXPECT_LT(target.Size(), 3 + 50000);
  }
  ASSERT_EQ(target.Size(), 3 + 50000);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), target.Data().begin()));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), target.Data().begin() + 3));
}

// Targets that fail in the two ways the window checks.
class FailingTarget : public TVzMemoryStream {
 public:
  // Makes Seek report one position past the true one for positive offsets, so the window's check
  // of the returned position fails.
  bool badSeek = false;
  bool shortWrite = false;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t p = TVzMemoryStream::Seek(offset, origin);
    return badSeek && offset > 0 ? p + 1 : p;
  }
  // Passes one byte less than asked to the memory stream, so the window sees a short write.
  int64_t Write(const void* buffer, int64_t count) override {
    return TVzMemoryStream::Write(buffer, shortWrite ? count - 1 : count);
  }
};

// Name becomes the test's suffix, Act performs the misuse, and Message is the exact text what()
// must give.
struct MisuseCase {
  const char* Name;
  std::function<void(TvzSlidingWindowStream&, FailingTarget&)> Act;
  const char* Message;
};

class SlidingWindowMisuse : public testing::TestWithParam<MisuseCase> {};

// Every case starts with 20000 bytes already written.
TEST_P(SlidingWindowMisuse, IsRefusedWithItsText) {
  FailingTarget target;
  TvzSlidingWindowStream window(&target);
  const std::vector<uint8_t> data = Pattern(60000);
  window.WriteBuffer(data.data(), 20000);
  try {
    GetParam().Act(window, target);
    FAIL() << "no error";
  } catch (const EVzException& e) {
    EXPECT_STREQ(e.what(), GetParam().Message);
  }
  // Clears the failures so that the window's release at scope end, which writes what it still
  // holds, meets a working target.
  target.badSeek = target.shortWrite = false;
}

// The largest misuse write takes 30000 of these bytes.
const std::vector<uint8_t> kBytes(40000, 7);

INSTANTIATE_TEST_SUITE_P(
    Cases, SlidingWindowMisuse,
    testing::Values(MisuseCase{"WriteNotAtEnd",
                               [](TvzSlidingWindowStream& w, FailingTarget&) {
                                 // Moves one byte before the end, where Write is not allowed.
                                 w.Seek(-1, TSeekOrigin::soEnd);
                                 w.Write(kBytes.data(), 1);
                               },
                               "TvzSlidingWindowStream.Write: Not at end of stream"},
                    MisuseCase{"SeekBeforeTheWindow",
                               [](TvzSlidingWindowStream& w, FailingTarget&) {
                                 w.WriteBuffer(kBytes.data(), 30000);  // window start is now 16384
                                 // One byte before the window start that the 50000 written bytes
                                 // have reached.
                                 w.Seek(16383, TSeekOrigin::soBeginning);
                               },
                               "TvzSlidingWindowStream.Seek: invalid new position"},
                    MisuseCase{"SeekPastTheEnd",
                               [](TvzSlidingWindowStream& w, FailingTarget&) {
                                 // One past the end is refused just like a position before the
                                 // window.
                                 w.Seek(1, TSeekOrigin::soEnd);
                               },
                               "TvzSlidingWindowStream.Seek: invalid new position"},
                    MisuseCase{"SeekWithAnUnknownOrigin",
                               [](TvzSlidingWindowStream& w, FailingTarget&) {
                                 // Seven is not one of the origins the enumeration names.
                                 w.Seek(0, static_cast<TSeekOrigin>(7));
                               },
                               "TvzSlidingWindowStream.Seek: invalid origin"},
                    MisuseCase{"TargetSeekFails",
                               [](TvzSlidingWindowStream& w, FailingTarget& t) {
                                 w.WriteBuffer(kBytes.data(),
                                               30000);  // chunks at 0 and 8192 went out
                                 // Set only after the first chunks went out, so that the next
                                 // chunk's seek is the one that fails.
                                 t.badSeek = true;
                                 w.WriteBuffer(kBytes.data(), 10000);  // the one at 16384 fails
                               },
                               "TvzSlidingWindowStream.bsWriteChunk: seek failed"},
                    MisuseCase{"TargetWriteFails",
                               [](TvzSlidingWindowStream& w, FailingTarget& t) {
                                 // Flush writes the held bytes through the shortened Write.
                                 t.shortWrite = true;
                                 w.Flush();
                               },
                               "TvzSlidingWindowStream.bsWriteChunk: write failed"}),
    [](const testing::TestParamInfo<MisuseCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace vantor
