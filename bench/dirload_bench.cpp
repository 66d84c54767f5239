// Directory load: how long reading the central directory takes for archives of many
// members, all of one name or all of different names.
//
//   dirload_bench [--entries N[,N...]] [--runs R] [--limit SECONDS] [--names equal|distinct]
//
// Builds each archive in memory (stored members of a few bytes, each with its local header,
// so the directory is that of a real archive), then loads it R times (default 3) through
// TVzZipArchive::LoadDirectory and prints the median CPU time of the loading thread (so other
// jobs on a busy machine distort the figure less than wall time would).  A run that takes longer
// than
// --limit seconds (default 120) is not repeated.  Default entry counts: 100000 and 1000000.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "unzip/VzStream.h"
#include "unzip/VzZipTyp.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// An archive of n stored members holding "x" each; equal: every member is named "same.txt",
// else "f<i>.txt".
Bytes BuildArchive(int n, bool equal) {
  Bytes data;
  Bytes central;
  const uint32_t crcOfX = 0x8CDC1683;  // CRC-32 of "x"
  data.reserve(static_cast<size_t>(n) * 45);
  central.reserve(static_cast<size_t>(n) * 62);
  for (int i = 0; i < n; ++i) {
    const std::string name = equal ? "same.txt" : "f" + std::to_string(i) + ".txt";
    const auto offset = static_cast<uint32_t>(data.size());
    Put32(data, 0x04034B50);
    Put16(data, 10);
    Put16(data, 0);
    Put16(data, 0);
    Put32(data, 0);
    Put32(data, crcOfX);
    Put32(data, 1);
    Put32(data, 1);
    Put16(data, static_cast<uint32_t>(name.size()));
    Put16(data, 0);
    data.insert(data.end(), name.begin(), name.end());
    data.push_back('x');

    Put32(central, 0x02014B50);
    Put16(central, 0x031E);
    Put16(central, 10);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, crcOfX);
    Put32(central, 1);
    Put32(central, 1);
    Put16(central, static_cast<uint32_t>(name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, offset);
    central.insert(central.end(), name.begin(), name.end());
  }
  const auto cdOffset = static_cast<uint32_t>(data.size());
  data.insert(data.end(), central.begin(), central.end());
  Put32(data, 0x06054B50);
  Put16(data, 0);
  Put16(data, 0);
  Put16(data, static_cast<uint32_t>(std::min(n, 0xFFFF)));
  Put16(data, static_cast<uint32_t>(std::min(n, 0xFFFF)));
  Put32(data, static_cast<uint32_t>(central.size()));
  Put32(data, cdOffset);
  Put16(data, 0);
  return data;
}

double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double LoadOnce(const Bytes& archive, int expected) {
  auto stream = std::make_unique<vantor::TVzMemoryStream>(archive);
  vantor::TVzZipArchive zip("/bench.zip", std::move(stream));
  const double start = ThreadSeconds();
  zip.LoadDirectory();
  const double end = ThreadSeconds();
  if (zip.Count() != expected) {
    std::fprintf(stderr, "loaded %d members, expected %d\n", zip.Count(), expected);
    std::exit(1);
  }
  return end - start;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts{100000, 1000000};
  int runs = 3;
  double limit = 120;
  std::string names;  // both kinds
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--entries" && i + 1 < argc) {
      counts.clear();
      std::string list = argv[++i];
      size_t pos = 0;
      while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        counts.push_back(std::atoi(list.substr(pos, comma - pos).c_str()));
        pos = comma + 1;
      }
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--limit" && i + 1 < argc) {
      limit = std::atof(argv[++i]);
    } else if (arg == "--names" && i + 1 < argc) {
      names = argv[++i];
    } else {
      std::fprintf(
          stderr, "usage: dirload_bench [--entries N[,N...]] [--runs R] [--limit S] [--names K]\n");
      return 1;
    }
  }
  std::printf("%-10s %-9s %10s %10s %14s\n", "entries", "names", "MB", "median_cpu_s",
              "us_per_entry");
  for (int n : counts) {
    for (bool equal : {false, true}) {
      if (!names.empty() && names != (equal ? "equal" : "distinct")) continue;
      const Bytes archive = BuildArchive(n, equal);
      std::vector<double> times;
      for (int r = 0; r < runs; ++r) {
        times.push_back(LoadOnce(archive, n));
        if (times.back() > limit) break;
      }
      std::sort(times.begin(), times.end());
      const double median = times[times.size() / 2];
      std::printf("%-10d %-9s %10.1f %10.3f %14.3f\n", n, equal ? "equal" : "distinct",
                  static_cast<double>(archive.size()) / 1e6, median, median * 1e6 / n);
      std::fflush(stdout);
    }
  }
  return 0;
}
