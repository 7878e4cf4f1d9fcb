// Writes the next version of a data file: the old file with records
// inserted, removed and changed here and there, as a game's update changes
// its data. Reads and writes as a stream, fast; the same arguments give the
// same bytes.
//
//   make_edited_file OLD EDITS-PER-MIB SEED OUTPUT
//
// Between edits lie stretches of the old file, on average 1 MiB /
// EDITS-PER-MIB long. Each edit is one of: a record inserted (40 bytes to
// 4 KiB, random bytes or text lines), a record removed (1 byte to 4 KiB),
// or a record changed (1 to 64 bytes overwritten).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "seeded_random.h"

namespace {

using Random = SeededRandom;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::string Record(Random& random) {
  static const char* const kWords[] = {"sword", "shield", "north", "river", "castle", "of",
                                       "the",   "fire",   "stone", "night", "map",    "quest",
                                       "gate",  "tower",  "song",  "wind"};
  const std::size_t size = 40 + random.Below(4096 - 40);
  std::string record;
  if (random.Below(2) == 0) {
    while (record.size() < size)
      record.push_back(static_cast<char>(random.Next()));
    return record;
  }
  char line[96];
  while (record.size() < size) {
    const std::uint64_t r = random.Next();
    std::snprintf(line, sizeof line, "unit.%04u = %s %s, %u\n", static_cast<unsigned>(r % 5000),
                  kWords[(r >> 16) & 15], kWords[(r >> 20) & 15],
                  static_cast<unsigned>((r >> 28) % 1000));
    record += line;
  }
  record.resize(size);
  return record;
}

}  // namespace

int main(int argc, char** argv) {
  const double editsPerMiB = argc == 5 ? std::atof(argv[2]) : 0;
  if (argc != 5 || editsPerMiB <= 0) {
    std::fprintf(stderr, "usage: make_edited_file OLD EDITS-PER-MIB SEED OUTPUT\n");
    return 2;
  }
  Random random(std::strtoull(argv[3], nullptr, 10));
  const File in(std::fopen(argv[1], "rb"), &std::fclose);
  const File out(std::fopen(argv[4], "wb"), &std::fclose);
  if (!in || !out) {
    std::fprintf(stderr, "make_edited_file: cannot open %s\n", !in ? argv[1] : argv[4]);
    return 1;
  }
  const auto meanGap = static_cast<std::uint64_t>((1u << 20) / editsPerMiB);
  std::vector<char> buffer(1 << 20);
  // Copies up to `count` bytes of the old file, or skips them.
  const auto pass = [&](std::uint64_t count, bool keep) {
    while (count != 0) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size()));
      const std::size_t got = std::fread(buffer.data(), 1, want, in.get());
      if (got == 0) return false;
      if (keep && std::fwrite(buffer.data(), 1, got, out.get()) != got) return false;
      count -= got;
    }
    return true;
  };
  while (pass(1 + random.Below(2 * meanGap), true)) {
    switch (random.Below(3)) {
      case 0: {
        const std::string record = Record(random);
        std::fwrite(record.data(), 1, record.size(), out.get());
        break;
      }
      case 1:
        pass(1 + random.Below(4096), false);
        break;
      default: {
        const std::size_t count = 1 + random.Below(64);
        for (std::size_t i = 0; i < count; ++i)
          std::fputc(static_cast<int>(random.Next() & 0xFF), out.get());
        pass(count, false);
      }
    }
  }
  if (std::ferror(in.get()) || std::fflush(out.get()) != 0 || std::ferror(out.get())) {
    std::fprintf(stderr, "make_edited_file: cannot read %s or write %s\n", argv[1], argv[4]);
    return 1;
  }
  return 0;
}
