#include "old_index.h"

#include <algorithm>
#include <bit>

#if YBPACK_THREADS
#include <thread>
#endif

namespace ybpack {

namespace {

// At most 2^28 indexed positions: a table of 1 GiB.
constexpr std::uint64_t kMostEntries = std::uint64_t{1} << 28;
constexpr std::uint64_t kLeastStep = 16;

std::uint64_t StepFor(std::uint64_t size) {
  std::uint64_t step = kLeastStep;
  while (size / step > kMostEntries)
    step *= 2;
  return step;
}

}  // namespace

// Whether the bytes at `position` repeat those of the bucket's newest entry
// a short way before it: the entry stays the start of a run, from where a
// match goes on longest, and a run fills one way of its bucket only.
bool OldIndex::ContinuesRun(std::span<const std::uint8_t> old, std::uint32_t newest,
                            std::uint64_t position) const {
  if (newest == kEmpty) return false;
  const std::uint64_t newestPosition = Position(newest);
  return position - newestPosition <= kRunReach &&
         std::memcmp(old.data() + newestPosition, old.data() + position, kKeyBytes) == 0;
}

OldIndex::OldIndex(std::span<const std::uint8_t> old, unsigned threads)
    : step_(StepFor(old.size())) {
  const std::uint64_t entries = std::max<std::uint64_t>(1, old.size() / step_);
  const int bucketBits = std::max(4, static_cast<int>(std::bit_width(entries - 1)) -
                                         static_cast<int>(std::bit_width(kWays - 1)));
  shift_ = 64 - bucketBits;
  slots_.assign((std::size_t{1} << bucketBits) * kWays, kEmpty);
  if (old.size() < kKeyBytes) return;
#if YBPACK_THREADS
  // Each thread fills the buckets of its own share, visiting every position
  // in order: the same table for any number of threads.
  if (threads > 1 && old.size() >= (std::size_t{4} << 20)) {
    std::vector<std::jthread> workers;
    for (unsigned part = 0; part < threads; ++part)
      workers.emplace_back([this, old, part, threads] { Insert(old, part, threads); });
    return;
  }
#endif
  (void)threads;
  Insert(old, 0, 1);
}

void OldIndex::Insert(std::span<const std::uint8_t> old, unsigned part, unsigned parts) {
  const std::uint64_t last = old.size() - kKeyBytes;
  for (std::uint64_t position = 0; position <= last; position += step_) {
    const std::size_t bucket = BucketOf(old.data() + position);
    if (bucket % parts != part) continue;
    std::uint32_t* const ways = &slots_[bucket * kWays];
    if (ContinuesRun(old, ways[0], position)) continue;
    std::copy_backward(ways, ways + kWays - 1, ways + kWays);
    ways[0] = static_cast<std::uint32_t>(position / step_);
  }
}

}  // namespace ybpack
