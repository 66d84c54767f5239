// Throughput of the shrink, reduce and implode decoders on the fixture members, next to
// zlib's and libdeflate's inflate of the same content (deflated here at level 6), measured
// in the same run.  Output MB/s are reported as "bytes_per_second".
//
//   build-xx/bench/legacy_bench [--benchmark_filter=...]
//
// The fixtures are read from tests/data of the source tree, or from the directory named by
// VANTOR_TEST_DATA.  bench/legacy_bench.sh puts these figures next to Info-ZIP unzip's.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "unzip/VzLegacy.h"

namespace {

using namespace vantor;

std::string DataDir() {
  if (const char* env = std::getenv("VANTOR_TEST_DATA")) return env;
  // Not __FILE__: a compiler cache may compile with relative paths.
  return std::string(VANTOR_SOURCE_DIR) + "/tests/data";
}

struct Member {
  std::vector<uint8_t> Data;  // compressed bytes
  TVzLegacyMember Facts;
};

uint32_t Le(const std::vector<uint8_t>& z, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t{z.at(at + i)} << (8 * i);
  return v;
}

// Finds a member by walking the local headers (the fixtures have no data descriptors).
Member Load(const std::string& archive, const std::string& name) {
  std::ifstream in(DataDir() + "/" + archive, std::ios::binary);
  const std::vector<uint8_t> z(std::istreambuf_iterator<char>(in), {});
  size_t at = 0;
  while (at + 30 <= z.size() && Le(z, at, 4) == 0x04034b50) {
    const uint32_t flags = Le(z, at + 6, 2);
    const uint32_t method = Le(z, at + 8, 2);
    const uint32_t compressed = Le(z, at + 18, 4);
    const uint32_t size = Le(z, at + 22, 4);
    const uint32_t nameLength = Le(z, at + 26, 2);
    const uint32_t extraLength = Le(z, at + 28, 2);
    const std::string n(z.begin() + static_cast<std::ptrdiff_t>(at + 30),
                        z.begin() + static_cast<std::ptrdiff_t>(at + 30 + nameLength));
    const size_t data = at + 30 + nameLength + extraLength;
    if (n == name) {
      Member m;
      m.Data.assign(z.begin() + static_cast<std::ptrdiff_t>(data),
                    z.begin() + static_cast<std::ptrdiff_t>(data + compressed));
      m.Facts.CompressedSize = compressed;
      m.Facts.UncompressedSize = size;
      m.Facts.Method = static_cast<int>(method);
      m.Facts.DictionarySize = (flags & 2) != 0 ? 8192 : 4096;
      m.Facts.TreeCount = (flags & 4) != 0 ? 3 : 2;
      return m;
    }
    at = data + compressed;
  }
  throw std::runtime_error(name + " not found in " + archive);
}

void BM_Legacy(benchmark::State& state, const char* archive, const char* name) {
  Member m;
  try {
    m = Load(archive, name);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  for (auto _ : state) {
    TVzMemoryStream in(m.Data);
    TVzBitBucketStream out;
    benchmark::DoNotOptimize(DecodeLegacyMember(&in, &out, m.Facts, nullptr));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * m.Facts.UncompressedSize);
}

// The reference: the same content deflated at level 6, inflated by zlib and by libdeflate.
std::vector<uint8_t> Plain(const char* name) {
  TVzMemoryStream out;
  Member m = Load("shrink.zip", name);
  TVzMemoryStream in(m.Data);
  DecodeLegacyMember(&in, &out, m.Facts, nullptr);
  return out.Data();
}

void BM_ZlibInflate(benchmark::State& state, const char* name) {
  const std::vector<uint8_t> plain = Plain(name);
  uLongf packedSize = compressBound(plain.size());
  std::vector<uint8_t> packed(packedSize);
  compress2(packed.data(), &packedSize, plain.data(), plain.size(), 6);
  std::vector<uint8_t> out(plain.size());
  for (auto _ : state) {
    uLongf outSize = out.size();
    benchmark::DoNotOptimize(uncompress(out.data(), &outSize, packed.data(), packedSize));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

void BM_LibdeflateInflate(benchmark::State& state, const char* name) {
  const std::vector<uint8_t> plain = Plain(name);
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::vector<uint8_t> packed(libdeflate_deflate_compress_bound(c, plain.size()));
  packed.resize(
      libdeflate_deflate_compress(c, plain.data(), plain.size(), packed.data(), packed.size()));
  libdeflate_free_compressor(c);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::vector<uint8_t> out(plain.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(libdeflate_deflate_decompress(d, packed.data(), packed.size(),
                                                           out.data(), out.size(), nullptr));
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}

BENCHMARK_CAPTURE(BM_Legacy, shrink_prose, "shrink.zip", "prose.txt");
BENCHMARK_CAPTURE(BM_Legacy, reduce1_prose, "reduce1.zip", "prose.txt");
BENCHMARK_CAPTURE(BM_Legacy, reduce4_prose, "reduce4.zip", "prose.txt");
BENCHMARK_CAPTURE(BM_Legacy, implode4k2_prose, "implode_4k2.zip", "prose.txt");
BENCHMARK_CAPTURE(BM_Legacy, implode4k3_prose, "implode_4k3.zip", "prose.txt");
BENCHMARK_CAPTURE(BM_Legacy, implode8k2_prose, "implode_8k2.zip", "prose.txt");
BENCHMARK_CAPTURE(BM_Legacy, implode8k3_prose, "implode_8k3.zip", "prose.txt");
BENCHMARK_CAPTURE(BM_ZlibInflate, prose, "prose.txt");
BENCHMARK_CAPTURE(BM_LibdeflateInflate, prose, "prose.txt");
BENCHMARK_CAPTURE(BM_Legacy, shrink_mixed, "shrink.zip", "mixed.bin");
BENCHMARK_CAPTURE(BM_Legacy, reduce4_mixed, "reduce4.zip", "mixed.bin");
BENCHMARK_CAPTURE(BM_Legacy, implode8k3_mixed, "implode_8k3.zip", "mixed.bin");
BENCHMARK_CAPTURE(BM_ZlibInflate, mixed, "mixed.bin");
BENCHMARK_CAPTURE(BM_LibdeflateInflate, mixed, "mixed.bin");

}  // namespace

BENCHMARK_MAIN();
