// Measures SHA1OfFile on one file and prints the throughput; run_sha1.sh sets it against sha1sum.
#include <chrono>
#include <cstdio>

#include "app/uDigestFunctions.h"
#include "app/uFileFunctions.h"

// Exits with 2 on a wrong argument count, 1 when no digest comes back and 0 after printing the
// result.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_sha1 FILE\n");
    return 2;
  }
  // Taken before the clock starts, so the size lookup stays out of the measured time.
  const uint64_t size = vk::FileSizeOf(argv[1]);
  auto start = std::chrono::steady_clock::now();
  std::string digest = vk::SHA1OfFile(argv[1]);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (digest.empty()) {
    std::fprintf(stderr, "bench_sha1: cannot read %s\n", argv[1]);
    return 1;
  }
  // Bytes become MiB, then a rate: 52428800 bytes in 0.25 s print as 200.0 MiB/s.
  std::printf("%s  %.3f s  %.1f MiB/s\n", digest.c_str(), seconds,
              static_cast<double>(size) / 1048576.0 / seconds);
  return 0;
}
