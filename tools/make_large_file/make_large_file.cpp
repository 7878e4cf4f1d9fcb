// Writes a stand-in for a large game file, fast (about a gigabyte a second):
// blocks of 64 KiB, each either random bytes (incompressible, like packed
// media) or text-like records (compressible, like tables and scripts),
// chosen at random in the given proportion. The same arguments give the
// same bytes.
//
//   make_large_file SIZE INCOMPRESSIBLE-PERCENT SEED OUTPUT
//
// SIZE is in bytes; a suffix K, M or G multiplies it by 2^10, 2^20 or 2^30.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "seeded_random.h"

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

using Random = SeededRandom;

void FillRandom(Random& random, std::uint8_t* block) {
  for (std::size_t i = 0; i < kBlockSize; i += 8) {
    const std::uint64_t value = random.Next();
    std::memcpy(block + i, &value, 8);
  }
}

// Lines such as "unit.0042 = sword of the north, 120, 37\n".
void FillRecords(Random& random, std::uint8_t* block) {
  static const char* const kWords[] = {"sword", "shield", "north", "river", "castle", "of",
                                       "the",   "fire",   "stone", "night", "map",    "quest",
                                       "gate",  "tower",  "song",  "wind"};
  std::size_t at = 0;
  char line[96];
  while (at < kBlockSize) {
    const std::uint64_t r = random.Next();
    const int length = std::snprintf(
        line, sizeof line, "unit.%04u = %s %s %s, %u, %u\n", static_cast<unsigned>(r % 5000),
        kWords[(r >> 16) & 15], kWords[(r >> 20) & 15], kWords[(r >> 24) & 15],
        static_cast<unsigned>((r >> 28) % 1000), static_cast<unsigned>((r >> 40) % 100));
    const std::size_t take =
        std::min<std::size_t>(static_cast<std::size_t>(length), kBlockSize - at);
    std::memcpy(block + at, line, take);
    at += take;
  }
}

bool ParseSize(const char* text, std::uint64_t& size) {
  char* end = nullptr;
  size = std::strtoull(text, &end, 10);
  if (end == text) return false;
  switch (*end) {
    case 'G':
      size <<= 10;
      [[fallthrough]];
    case 'M':
      size <<= 10;
      [[fallthrough]];
    case 'K':
      size <<= 10;
      ++end;
      break;
    default:
      break;
  }
  return *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t size = 0;
  const int percent = argc == 5 ? std::atoi(argv[2]) : -1;
  if (argc != 5 || !ParseSize(argv[1], size) || percent < 0 || percent > 100) {
    std::fprintf(stderr, "usage: make_large_file SIZE INCOMPRESSIBLE-PERCENT SEED OUTPUT\n");
    return 2;
  }
  Random random(std::strtoull(argv[3], nullptr, 10));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(argv[4], "wb"),
                                                             &std::fclose);
  if (!file) {
    std::fprintf(stderr, "make_large_file: %s: cannot create\n", argv[4]);
    return 1;
  }
  std::vector<std::uint8_t> block(kBlockSize);
  for (std::uint64_t written = 0; written < size; written += kBlockSize) {
    if (random.Next() % 100 < static_cast<std::uint64_t>(percent)) {
      FillRandom(random, block.data());
    } else {
      FillRecords(random, block.data());
    }
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size - written));
    if (std::fwrite(block.data(), 1, take, file.get()) != take) {
      std::fprintf(stderr, "make_large_file: %s: cannot write\n", argv[4]);
      return 1;
    }
  }
  return 0;
}
