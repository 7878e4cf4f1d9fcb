// The content of the stand-ins for large game files: blocks of 64 KiB, each
// either random bytes (incompressible, like packed media) or text-like
// records (compressible, like tables and scripts), chosen at random in a
// given proportion; and the sizes the tools take on their command lines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "seeded_random.h"

inline constexpr std::size_t kBlockSize = 64 * 1024;

inline void FillRandom(SeededRandom& random, std::uint8_t* block) {
  for (std::size_t i = 0; i < kBlockSize; i += 8) {
    const std::uint64_t value = random.Next();
    std::memcpy(block + i, &value, 8);
  }
}

// Lines such as "unit.0042 = sword of the north, 120, 37\n".
inline void FillRecords(SeededRandom& random, std::uint8_t* block) {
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

// One block: random bytes with a chance of `incompressiblePercent` in 100,
// records otherwise.
inline void FillBlock(SeededRandom& random, std::uint8_t* block, int incompressiblePercent) {
  if (random.Next() % 100 < static_cast<std::uint64_t>(incompressiblePercent)) {
    FillRandom(random, block);
  } else {
    FillRecords(random, block);
  }
}

// A size in bytes; a suffix K, M or G multiplies it by 2^10, 2^20 or 2^30.
inline bool ParseSize(const char* text, std::uint64_t& size) {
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
