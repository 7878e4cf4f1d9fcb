// Writes a stand-in for a large game file, fast (about a gigabyte a second):
// blocks of 64 KiB, each either random bytes (incompressible, like packed
// media) or text-like records (compressible, like tables and scripts),
// chosen at random in the given proportion (large_file_blocks.h). The same
// arguments give the same bytes.
//
//   make_large_file SIZE INCOMPRESSIBLE-PERCENT SEED OUTPUT
//
// SIZE is in bytes; a suffix K, M or G multiplies it by 2^10, 2^20 or 2^30.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "large_file_blocks.h"

int main(int argc, char** argv) {
  std::uint64_t size = 0;
  const int percent = argc == 5 ? std::atoi(argv[2]) : -1;
  if (argc != 5 || !ParseSize(argv[1], size) || percent < 0 || percent > 100) {
    std::fprintf(stderr, "usage: make_large_file SIZE INCOMPRESSIBLE-PERCENT SEED OUTPUT\n");
    return 2;
  }
  SeededRandom random(std::strtoull(argv[3], nullptr, 10));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(argv[4], "wb"),
                                                             &std::fclose);
  if (!file) {
    std::fprintf(stderr, "make_large_file: %s: cannot create\n", argv[4]);
    return 1;
  }
  std::vector<std::uint8_t> block(kBlockSize);
  for (std::uint64_t written = 0; written < size; written += kBlockSize) {
    FillBlock(random, block.data(), percent);
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size - written));
    if (std::fwrite(block.data(), 1, take, file.get()) != take) {
      std::fprintf(stderr, "make_large_file: %s: cannot write\n", argv[4]);
      return 1;
    }
  }
  return 0;
}
