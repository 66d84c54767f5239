// The segment stream: buffered reading from the right place, moving on to the next segment at
// the end of one, the clamped behaviour while switching is suspended, and a file that shrinks
// while it is read.
#include "unzip/VzSpanSt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/ArchiveKit.h"
#include "unzip/VzExcept.h"

namespace vantor {
namespace {

using test::WriteFileBytes;
using testkit::TScratchDir;

class Segments : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(dir_ / "s0", "AAA");
    WriteFileBytes(dir_ / "s1", "BBBB");
    WriteFileBytes(dir_ / "s2", std::string(200000, 'C'));
  }
  TVzSpanStream Open() {
    TVzSpanStream s(dir_ / "s0", mtLocal);
    s.Segment = 0;
    s.OnRequestSegment = [this](int n) {
      asked_.push_back(n);
      if (n > 2 || n < 0) throw EVzUserAbort();
      return dir_ / ("s" + std::to_string(n));
    };
    return s;
  }
  std::string Read(TVzStream& s, int64_t n) {
    std::string out(static_cast<size_t>(n), '\0');
    out.resize(static_cast<size_t>(s.Read(out.data(), n)));
    return out;
  }
  TScratchDir dir_;
  std::vector<int> asked_;
};

TEST_F(Segments, ReadingRunsOnIntoTheNextSegments) {
  TVzSpanStream s = Open();
  EXPECT_EQ(Read(s, 2), "AA");
  EXPECT_EQ(Read(s, 6), "ABBBBC");
  EXPECT_EQ(s.Segment, 2);
  EXPECT_EQ(s.SwitchCount(), 2);
  EXPECT_EQ(s.FileName(), dir_ / "s2");
  EXPECT_EQ(s.Position(), 1);
  EXPECT_EQ(s.Size(), 200000);
  // A large read bypasses the buffer and stops at the last segment's end after the owner
  // refuses a fourth one.
  std::string rest(300000, '\0');
  EXPECT_THROW(s.Read(rest.data(), 300000), EVzUserAbort);
  EXPECT_EQ(asked_, (std::vector<int>{1, 2, 3}));
}

TEST_F(Segments, SeeksOutsideMoveToNeighbours) {
  TVzSpanStream s = Open();
  EXPECT_EQ(s.Seek(5, TSeekOrigin::soBeginning), 2);  // 3 bytes in s0, so offset 2 of s1
  EXPECT_EQ(s.Segment, 1);
  EXPECT_EQ(Read(s, 2), "BB");
  EXPECT_EQ(s.Seek(-6, TSeekOrigin::soCurrent), 1);  // before s1's start: offset 1 of s0
  EXPECT_EQ(s.Segment, 0);
  EXPECT_EQ(Read(s, 2), "AA");
}

TEST_F(Segments, SuspendedSwitchingClampsAndEnds) {
  TVzSpanStream s = Open();
  s.SwitchingSuspended = true;
  EXPECT_EQ(s.Seek(10, TSeekOrigin::soBeginning), 3);
  EXPECT_EQ(Read(s, 4), "");
  EXPECT_EQ(s.Seek(-10, TSeekOrigin::soEnd), 0);
  EXPECT_EQ(Read(s, 10), "AAA");
  EXPECT_TRUE(asked_.empty());
  // Without an owner the stream also ends at the segment's end.
  TVzSpanStream alone(dir_ / "s1", mtRemovable);
  EXPECT_EQ(alone.MediaType(), mtRemovable);
  EXPECT_EQ(Read(alone, 10), "BBBB");
}

TEST_F(Segments, ARemovableDiskIsNotHeldOpenWhileTheNextIsAskedFor) {
  WriteFileBytes(dir_ / "disk", "AAA");
  TVzSpanStream s(dir_ / "disk", mtRemovable);
  s.Segment = 0;
  int asked = 0;
  s.OnRequestSegment = [&](int n) {
    if (++asked > 1) throw EVzUserAbort();
    // The disk is swapped: the same name holds the next disk's part.  (Windows refuses to
    // remove a file that is still open.)
    std::filesystem::remove(std::filesystem::path(dir_ / "disk"));
    WriteFileBytes(dir_ / "disk", "BBBB");
    EXPECT_EQ(n, 1);
    return dir_ / "disk";
  };
  EXPECT_EQ(Read(s, 7), "AAABBBB");
  // Cancelled at the next question, the read ends with the abort and the stream gives
  // nothing more, without asking again.
  EXPECT_THROW(Read(s, 1), EVzUserAbort);
  EXPECT_EQ(Read(s, 1), "");
  EXPECT_EQ(asked, 2);
}

TEST_F(Segments, EveryReadGivesTheBytesAtItsPosition) {
  // A pattern that does not repeat within a buffer: a read from a wrong place shows.
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
  WriteFileBytes(dir_ / "s2", bytes);
  TVzSpanStream s(dir_ / "s2", mtLocal);
  s.SwitchingSuspended = true;
  struct Step {
    int64_t at, count;
  } steps[] = {
      {100, 10},        // fills the buffer from 100
      {65630, 12},      // across the buffer's end
      {65000, 100},     // back into the first buffer's range
      {200, 70000},     // large: past the buffer
      {150, 10},        // and small again, before it
      {131070, 65540},  // large, across two buffer lengths
      {199990, 20},     // at the end: what is left
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    ASSERT_EQ(s.Seek(step.at, TSeekOrigin::soBeginning), step.at);
    EXPECT_EQ(Read(s, step.count),
              bytes.substr(static_cast<size_t>(step.at), static_cast<size_t>(step.count)));
  }
}

TEST_F(Segments, AFileThatShrankEndsTheRead) {
  WriteFileBytes(dir_ / "s2", std::string(200000, 'C'));
  TVzSpanStream s(dir_ / "s2", mtLocal);
  s.SwitchingSuspended = true;
  std::error_code error;
  std::filesystem::resize_file(dir_ / "s2", 100000, error);
  if (error) GTEST_SKIP() << "an open file cannot shrink here: " << error.message();
  for (const int64_t count : {10, 80000}) {  // through the buffer and past it
    SCOPED_TRACE(count);
    s.Seek(150000, TSeekOrigin::soBeginning);
    EXPECT_EQ(Read(s, count), "");
    s.Seek(99990, TSeekOrigin::soBeginning);
    EXPECT_EQ(Read(s, count), std::string(10, 'C'));
  }
}

TEST_F(Segments, NeedsAFullPath) {
  try {
    TVzSpanStream s("relative.zip", mtLocal);
    FAIL();
  } catch (const EVzException& e) {
    EXPECT_STREQ(e.what(), "Full Path Required");
  }
  EXPECT_THROW(TVzSpanStream(dir_ / "missing", mtLocal), EFOpenError);
}

}  // namespace
}  // namespace vantor
