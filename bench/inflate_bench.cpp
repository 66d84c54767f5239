// Inflate and CRC-32 throughput: our decoder against zlib and libdeflate on the same raw
// Deflate streams, in one run, median of several passes.
//
//   inflate_bench [--runs N] [--mb N]
//       builds a corpus from files of this machine (sorted lists, capped: headers from
//       /usr/include, documentation from /usr/share/doc, shared libraries from
//       /usr/lib/x86_64-linux-gnu), compresses it with zlib level 6 as raw Deflate, and
//       prints MB/s of output for each decoder plus CRC-32 GB/s (--crc-only: only that).
//   inflate_bench --once ours|zlib|libdeflate [--mb N]
//       inflates one stream of the corpus's first N MB (default 8) once; meant for
//       valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*DecodeOnce*'
//       (--repeat N decodes it N times, for a profiler such as perf; "pair" alternates ours
//       and libdeflate N times and prints the ratio of the medians; "pair-files" the same with
//       one stream per file)
//
// The corpus is the same on every run of the same machine: files are taken in sorted path
// order, symbolic links skipped, each category capped.

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "unzip/VzCrc32.h"
#include "unzip/VzDfDec.h"
#include "unzip/VzStream.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// ---- corpus -------------------------------------------------------------------------------------

struct TCategory {
  const char* Root;
  const char* Name;
  bool (*Accept)(const fs::path&);
  size_t Cap;
  bool Recursive;
};

bool AnyFile(const fs::path&) {
  return true;
}
bool SharedLibrary(const fs::path& p) {
  return p.filename().string().find(".so") != std::string::npos;
}

Bytes ReadFile(const fs::path& p, size_t max) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  if (ec) return {};
  std::ifstream f(p, std::ios::binary);
  Bytes b(std::min<size_t>(max, size));
  f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(max));
  b.resize(static_cast<size_t>(f.gcount()));
  return b;
}

// Files of one category in sorted order, appended to out until the cap.
size_t AddCategory(const TCategory& c, Bytes& out, std::vector<Bytes>* files) {
  std::vector<fs::path> paths;
  std::error_code ec;
  auto consider = [&](const fs::directory_entry& e) {
    if (!e.is_symlink() && e.is_regular_file() && c.Accept(e.path())) paths.push_back(e.path());
  };
  if (c.Recursive) {
    for (auto it = fs::recursive_directory_iterator(
             c.Root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      consider(*it);
  } else {
    for (auto it = fs::directory_iterator(c.Root, ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
      consider(*it);
  }
  std::sort(paths.begin(), paths.end());
  size_t added = 0;
  for (const auto& p : paths) {
    if (added >= c.Cap) break;
    Bytes b = ReadFile(p, c.Cap - added);
    if (b.empty()) continue;
    added += b.size();
    out.insert(out.end(), b.begin(), b.end());
    if (files != nullptr) files->push_back(std::move(b));
  }
  return added;
}

Bytes Compress(const Bytes& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// ---- decoders -------------------------------------------------------------------------------

// A destination that copies into a buffer sized in advance, as the other decoders write.
class TFixedSink : public vantor::TVzStream {
 public:
  explicit TFixedSink(Bytes& buffer) : buffer_(buffer) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* p, int64_t n) override {
    if (pos_ + n > static_cast<int64_t>(buffer_.size()))
      n = static_cast<int64_t>(buffer_.size()) - pos_;
    std::memcpy(buffer_.data() + pos_, p, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  int64_t Seek(int64_t offset, vantor::TSeekOrigin origin) override {
    pos_ = origin == vantor::TSeekOrigin::soBeginning ? offset
           : origin == vantor::TSeekOrigin::soCurrent
               ? pos_ + offset
               : static_cast<int64_t>(buffer_.size()) + offset;
    return pos_;
  }

 private:
  Bytes& buffer_;
  int64_t pos_ = 0;
};

// A read-only source over bytes owned elsewhere.
class TSpanSource : public vantor::TVzStream {
 public:
  explicit TSpanSource(const Bytes& data) : data_(data) {}
  int64_t Read(void* p, int64_t n) override {
    n = std::min<int64_t>(n, static_cast<int64_t>(data_.size()) - pos_);
    if (n <= 0) return 0;
    std::memcpy(p, data_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, vantor::TSeekOrigin origin) override {
    pos_ = origin == vantor::TSeekOrigin::soBeginning ? offset
           : origin == vantor::TSeekOrigin::soCurrent ? pos_ + offset
                                                      : static_cast<int64_t>(data_.size()) + offset;
    return pos_;
  }

 private:
  const Bytes& data_;
  int64_t pos_ = 0;
};

__attribute__((noinline)) size_t OursDecodeOnce(const Bytes& in, Bytes& out) {
  TSpanSource source(in);
  TFixedSink sink(out);
  vantor::TVzDeflateHelper options;
  vantor::Inflate(&source, &sink, options);
  return static_cast<size_t>(options.NormalSize);
}

__attribute__((noinline)) size_t ZlibDecodeOnce(const Bytes& in, Bytes& out) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib inflate failed");
  const size_t n = z.total_out;
  inflateEnd(&z);
  return n;
}

__attribute__((noinline)) size_t LibdeflateDecodeOnce(const Bytes& in, Bytes& out) {
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t n = 0;
  if (libdeflate_deflate_decompress(d, in.data(), in.size(), out.data(), out.size(), &n) !=
      LIBDEFLATE_SUCCESS)
    throw std::runtime_error("libdeflate failed");
  return n;
}

using TDecoder = size_t (*)(const Bytes&, Bytes&);

struct TStreamSet {
  std::string Name;
  std::vector<Bytes> Plain;
  std::vector<Bytes> Packed;
  size_t PlainBytes = 0;
  size_t PackedBytes = 0;
  void Add(Bytes plain) {
    Packed.push_back(Compress(plain, 6));
    PlainBytes += plain.size();
    PackedBytes += Packed.back().size();
    Plain.push_back(std::move(plain));
  }
};

// CPU time of the calling thread: on a machine shared with other jobs, wall time measures
// the others as much as the code.
double Seconds(const std::function<void()>& f) {
  timespec t0{}, t1{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
  f();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
  return static_cast<double>(t1.tv_sec - t0.tv_sec) +
         static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Fastest(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

// MB/s of output, median of runs passes over the whole set.
double DecodeRate(const TStreamSet& set, TDecoder decode, int runs) {
  Bytes out;
  std::vector<Bytes> outs;
  for (const auto& p : set.Plain) outs.emplace_back(p.size() + 1);
  // Check once: identical bytes.
  for (size_t i = 0; i < set.Packed.size(); ++i) {
    const size_t n = decode(set.Packed[i], outs[i]);
    if (n != set.Plain[i].size() ||
        !std::equal(set.Plain[i].begin(), set.Plain[i].end(), outs[i].begin()))
      throw std::runtime_error("decoder output differs on " + set.Name);
  }
  std::vector<double> times;
  for (int r = 0; r < runs; ++r)
    times.push_back(Seconds([&] {
      for (size_t i = 0; i < set.Packed.size(); ++i) decode(set.Packed[i], outs[i]);
    }));
  return static_cast<double>(set.PlainBytes) / 1e6 / Median(times);
}

double CrcRate(const Bytes& data, const std::function<uint32_t()>& crc, int runs, uint32_t& value) {
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) times.push_back(Seconds([&] { value = crc(); }));
  return static_cast<double>(data.size()) / 1e9 / Median(times);
}

struct TCorpus {
  Bytes All;
  std::vector<Bytes> Files;
};

TCorpus BuildCorpus(size_t megabytes) {
  const size_t total = megabytes << 20;
  const TCategory categories[] = {
      {"/usr/include", "headers", AnyFile, total * 2 / 5, true},
      {"/usr/share/doc", "documentation", AnyFile, total / 5, true},
      {"/usr/lib/x86_64-linux-gnu", "shared libraries", SharedLibrary, total * 2 / 5, false},
  };
  TCorpus c;
  for (const auto& cat : categories) {
    const size_t n = AddCategory(cat, c.All, &c.Files);
    std::printf("  %-18s %6.1f MB from %s\n", cat.Name, static_cast<double>(n) / 1048576.0,
                cat.Root);
  }
  return c;
}

int Once(const std::string& which, size_t megabytes, int repeat) {
  TCorpus c = BuildCorpus(megabytes);
  const Bytes packed = Compress(c.All, 6);
  Bytes out(c.All.size() + 1);
  if (which == "pair-files") {
    // The same per file: each call pays for its window and tables.
    std::vector<Bytes> packedFiles, outs;
    for (const auto& f : c.Files) {
      packedFiles.push_back(Compress(f, 6));
      outs.emplace_back(f.size() + 1);
    }
    std::vector<double> a, b;
    for (int r = 0; r < repeat; ++r) {
      a.push_back(Seconds([&] {
        for (size_t i = 0; i < packedFiles.size(); ++i) OursDecodeOnce(packedFiles[i], outs[i]);
      }));
      b.push_back(Seconds([&] {
        for (size_t i = 0; i < packedFiles.size(); ++i)
          LibdeflateDecodeOnce(packedFiles[i], outs[i]);
      }));
    }
    const double mb = static_cast<double>(c.All.size()) / 1e6;
    std::printf(
        "%zu files: ours %.0f MB/s, libdeflate %.0f MB/s, ours/libdeflate %.3f (median of %d), "
        "%.3f (fastest)\n",
        packedFiles.size(), mb / Median(a), mb / Median(b), Median(b) / Median(a), repeat,
        Fastest(b) / Fastest(a));
    return 0;
  }
  if (which == "pair") {
    // Ours and libdeflate alternately on the same stream: the ratio of the medians drifts
    // less with the load of a shared machine than two separate runs.
    std::vector<double> a, b;
    for (int r = 0; r < repeat; ++r) {
      a.push_back(Seconds([&] { OursDecodeOnce(packed, out); }));
      b.push_back(Seconds([&] { LibdeflateDecodeOnce(packed, out); }));
    }
    const double mb = static_cast<double>(c.All.size()) / 1e6;
    std::printf(
        "ours %.0f MB/s, libdeflate %.0f MB/s, ours/libdeflate %.3f (median of %d), %.3f "
        "(fastest)\n",
        mb / Median(a), mb / Median(b), Median(b) / Median(a), repeat, Fastest(b) / Fastest(a));
    return 0;
  }
  const TDecoder d = which == "ours"   ? OursDecodeOnce
                     : which == "zlib" ? ZlibDecodeOnce
                                       : LibdeflateDecodeOnce;
  size_t n = 0;
  std::vector<double> times;
  for (int r = 0; r < repeat; ++r) times.push_back(Seconds([&] { n = d(packed, out); }));
  std::printf("%s: %zu bytes out of %zu compressed (check %s)", which.c_str(), n, packed.size(),
              std::equal(c.All.begin(), c.All.end(), out.begin()) ? "ok" : "MISMATCH");
  if (repeat > 1)
    std::printf(", median %.0f MB/s of %d", static_cast<double>(n) / 1e6 / Median(times), repeat);
  std::printf("\n");
  return 0;
}

// ---- the costliest input: empty dynamic blocks with 15-bit codes ----------------------------

class TBitWriter {
 public:
  void Bits(uint32_t value, int n) {
    for (int i = 0; i < n; ++i) Bit((value >> i) & 1);
  }
  void Code(uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
  }
  Bytes Done() const { return bytes_; }

 private:
  void Bit(uint32_t b) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(b << (count_ % 8));
    ++count_;
  }
  Bytes bytes_;
  size_t count_ = 0;
};

// Blocks whose literal/length code (2..15 bits, 256 one bit) and distance code (1..15 bits)
// both reach 15 bits; each holds only its end-of-block code.
Bytes DegenerateDynamicBlocks(int count) {
  // Code-length code: symbols 0-12 four bits, 13-18 five bits; canonical codes.
  uint32_t clCode[19];
  int clLen[19];
  for (int i = 0; i < 19; ++i) clLen[i] = i < 13 ? 4 : 5;
  for (int i = 0; i < 13; ++i) clCode[i] = static_cast<uint32_t>(i);
  for (int i = 13; i < 19; ++i) clCode[i] = static_cast<uint32_t>(26 + i - 13);
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  TBitWriter w;
  for (int b = 0; b < count; ++b) {
    w.Bits(b == count - 1, 1);
    w.Bits(2, 2);
    w.Bits(0, 5);   // HLIT 257
    w.Bits(15, 5);  // HDIST 16
    w.Bits(15, 4);  // HCLEN 19
    for (int i = 0; i < 19; ++i) w.Bits(static_cast<uint32_t>(clLen[order[i]]), 3);
    auto put = [&](int symbol) { w.Code(clCode[symbol], clLen[symbol]); };
    for (int i = 0; i < 14; ++i) put(i + 2);  // literals 0-13: 2..15 bits
    put(15);                                  // literal 14: 15 bits
    put(18);
    w.Bits(127, 7);  // 138 zeros
    put(18);
    w.Bits(92, 7);                         // 103 zeros: up to 255
    put(1);                                // end of block: 1 bit
    for (int i = 1; i <= 15; ++i) put(i);  // distances 0-14: 1..15 bits
    put(15);                               // distance 15: 15 bits
    w.Code(0, 1);                          // the block's only symbol: end of block
  }
  return w.Done();
}

void DegenerateTable(int runs) {
  const Bytes stream = DegenerateDynamicBlocks(20000);
  Bytes out(16);
  std::printf(
      "\nempty dynamic blocks with 15-bit codes (%.2f MB of input, no output), input MB/s:\n",
      static_cast<double>(stream.size()) / 1e6);
  const std::pair<const char*, TDecoder> decoders[] = {
      {"ours", OursDecodeOnce}, {"zlib", ZlibDecodeOnce}, {"libdeflate", LibdeflateDecodeOnce}};
  for (const auto& [name, decode] : decoders) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) times.push_back(Seconds([&] { decode(stream, out); }));
    std::printf("  %-10s %9.1f\n", name, static_cast<double>(stream.size()) / 1e6 / Median(times));
  }
}

void InflateTable(const TCorpus& corpus, int runs) {
  std::vector<TStreamSet> sets;
  {
    TStreamSet whole;
    whole.Name = "corpus, one stream";
    whole.Add(corpus.All);
    sets.push_back(std::move(whole));
  }
  {
    TStreamSet members;
    members.Name = "corpus, one stream per file";
    for (auto& f : corpus.Files) members.Add(f);
    sets.push_back(std::move(members));
  }
  const char* singles[] = {"/usr/include/c++/12/bits/stl_algo.h",
                           "/usr/share/common-licenses/GPL-3",
                           "/usr/lib/x86_64-linux-gnu/libstdc++.so.6"};
  for (const char* path : singles) {
    std::error_code ec;
    fs::path p = fs::canonical(path, ec);
    if (ec) continue;
    Bytes b = ReadFile(p, 64u << 20);
    if (b.empty()) continue;
    TStreamSet s;
    s.Name = std::string("file ") + path;
    s.Add(std::move(b));
    sets.push_back(std::move(s));
  }

  std::printf("\ninflate, MB/s of output (median of %d), zlib level 6 streams:\n", runs);
  std::printf("%-48s %9s %8s %9s %9s %11s %11s\n", "streams", "MB", "ratio", "ours", "zlib",
              "libdeflate", "ours/zlib");
  for (const auto& s : sets) {
    const double ours = DecodeRate(s, OursDecodeOnce, runs);
    const double zlib = DecodeRate(s, ZlibDecodeOnce, runs);
    const double ld = DecodeRate(s, LibdeflateDecodeOnce, runs);
    std::printf("%-48s %9.1f %8.3f %9.0f %9.0f %11.0f %11.2f   (libdeflate/ours %.2f)\n",
                s.Name.c_str(), static_cast<double>(s.PlainBytes) / 1e6,
                static_cast<double>(s.PackedBytes) / static_cast<double>(s.PlainBytes), ours, zlib,
                ld, ours / zlib, ld / ours);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  size_t megabytes = 0;  // 100 for the table, 8 with --once
  std::string once;
  bool crcOnly = false;
  int repeat = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else if (a == "--mb" && i + 1 < argc)
      megabytes = static_cast<size_t>(std::atoi(argv[++i]));
    else if (a == "--once" && i + 1 < argc)
      once = argv[++i];
    else if (a == "--repeat" && i + 1 < argc)
      repeat = std::atoi(argv[++i]);
    else if (a == "--crc-only")
      crcOnly = true;
    else {
      std::fprintf(stderr,
                   "usage: %s [--runs N] [--mb N] [--crc-only] [--once "
                   "ours|zlib|libdeflate|pair|pair-files [--repeat N]]\n",
                   argv[0]);
      return 2;
    }
  }
  if (!once.empty()) return Once(once, megabytes == 0 ? 8 : megabytes, repeat);
  if (megabytes == 0) megabytes = 100;

  std::printf("corpus (sorted files, capped at %zu MB):\n", megabytes);
  TCorpus corpus = BuildCorpus(megabytes);

  if (!crcOnly) {
    InflateTable(corpus, runs);
    DegenerateTable(runs);
  }

  std::printf("\nCRC-32 over the corpus (%.1f MB), GB/s (median of %d):\n",
              static_cast<double>(corpus.All.size()) / 1e6, runs);
  const Bytes& d = corpus.All;
  uint32_t a = 0, b = 0, c = 0;
  const double ours = CrcRate(
      d, [&] { return ~vantor::VzCrc32Update(0xFFFFFFFFu, d.data(), d.size()); }, runs, a);
  const double zlib = CrcRate(
      d, [&] { return static_cast<uint32_t>(crc32(0, d.data(), static_cast<uInt>(d.size()))); },
      runs, b);
  const double ld = CrcRate(
      d, [&] { return libdeflate_crc32(0, d.data(), d.size()); }, runs, c);
  std::printf("ours %.2f  zlib %.2f  libdeflate %.2f  ours/zlib %.2f  (values %s)\n", ours, zlib,
              ld, ours / zlib, a == b && b == c ? "agree" : "DIFFER");
  return a == b && b == c ? 0 : 1;
}
