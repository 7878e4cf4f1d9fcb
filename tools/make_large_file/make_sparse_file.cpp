// Writes a stand-in for a game data file of several GiB that takes little
// room on the disk: a hole (sparse, where the file system allows) except for
// islands of content of 1 MiB at its start, across the 2 GiB and the 4 GiB
// marks (where a 32-bit reader's offsets overflow their sign and then their
// width) and at its end. The islands hold blocks as make_large_file writes
// them, half random bytes and half records, from SEED and the island's
// place, whatever SIZE: the end island is laid from the end. Islands that
// lie beyond SIZE are left out; where two overlap, the later one is written.
//
// EDITION 0 is a first version. Each later edition is a next version of the
// file: in each island a few records changed (1 to 64 bytes at 8 places),
// and records added in the hole at 3 GiB (64 KiB), from SEED and EDITION.
// With another SIZE, the end island moves with the end, as when records are
// added before it.
//
//   make_sparse_file SIZE SEED EDITION OUTPUT
//
// SIZE is in bytes; a suffix K, M or G multiplies it by 2^10, 2^20 or 2^30.
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "large_file_blocks.h"

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kIslandSize = 16 * kBlockSize;  // 1 MiB
constexpr std::uint64_t kAddedAt = 3 * kGiB;
constexpr int kChangesPerIsland = 8;

struct Island {
  std::uint64_t at;
  std::vector<std::uint8_t> bytes;
};

// The islands of the first edition, in the order they are written.
std::vector<Island> FirstEdition(std::uint64_t size, std::uint64_t seed) {
  const std::uint64_t starts[] = {0, 2 * kGiB - kIslandSize / 2, 4 * kGiB - kIslandSize / 2,
                                  size >= kIslandSize ? size - kIslandSize : 0};
  std::vector<Island> islands;
  for (std::uint64_t place = 0; place < std::size(starts); ++place) {
    if (starts[place] >= size) continue;
    Island island{starts[place], std::vector<std::uint8_t>(kIslandSize)};
    SeededRandom random(seed * 16 + place);
    for (std::size_t block = 0; block < kIslandSize; block += kBlockSize) {
      FillBlock(random, island.bytes.data() + block, 50);
    }
    island.bytes.resize(static_cast<std::size_t>(std::min(kIslandSize, size - island.at)));
    islands.push_back(std::move(island));
  }
  return islands;
}

void Edit(std::vector<Island>& islands, std::uint64_t size, std::uint64_t seed,
          std::uint64_t edition) {
  SeededRandom random(seed * 0x9E3779B97F4A7C15u + edition);
  for (Island& island : islands) {
    for (int change = 0; change < kChangesPerIsland; ++change) {
      const std::size_t length = static_cast<std::size_t>(1 + random.Below(64));
      if (island.bytes.size() < length) continue;
      const std::size_t at = static_cast<std::size_t>(random.Below(island.bytes.size() - length));
      for (std::size_t i = 0; i < length; ++i) {
        island.bytes[at + i] = static_cast<std::uint8_t>(random.Next());
      }
    }
  }
  if (kAddedAt + kBlockSize <= size) {
    Island added{kAddedAt, std::vector<std::uint8_t>(kBlockSize)};
    FillRecords(random, added.bytes.data());
    islands.push_back(std::move(added));
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t size = 0;
  char* end = nullptr;
  const std::uint64_t edition = argc == 5 ? std::strtoull(argv[3], &end, 10) : 0;
  if (argc != 5 || !ParseSize(argv[1], size) || end == argv[3] || *end != '\0') {
    std::fprintf(stderr, "usage: make_sparse_file SIZE SEED EDITION OUTPUT\n");
    return 2;
  }
  const std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  std::vector<Island> islands = FirstEdition(size, seed);
  if (edition != 0) Edit(islands, size, seed, edition);

  // Bytes written past the end leave a hole before them, and so does the
  // size set at the end.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(argv[4], "wb"),
                                                             &std::fclose);
  bool written = file != nullptr;
  for (const Island& island : islands) {
    written =
        written && fseeko(file.get(), static_cast<off_t>(island.at), SEEK_SET) == 0 &&
        std::fwrite(island.bytes.data(), 1, island.bytes.size(), file.get()) == island.bytes.size();
  }
  written = written && std::fflush(file.get()) == 0 &&
            ftruncate(fileno(file.get()), static_cast<off_t>(size)) == 0;
  if (!written) {
    std::fprintf(stderr, "make_sparse_file: %s: cannot write\n", argv[4]);
    return 1;
  }
  return 0;
}
