// The codec's entry point: turns bytes into a payload container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "thread_count.h"

namespace ybpack {

enum class PackLevel {
  Fast,  // lazy parse over hash chains
  Best,  // smallest container the format allows (optimal parse)
};

// The input is cut into parts of this size, parsed apart (on as many
// threads as asked) with the 16 KiB before each part in view, so copies
// reach back across a part's start as they would in one parse. It is a
// constant of the codec, so the container is the same whatever the machine
// and the number of threads. A part costs a few bytes where it begins: the
// parse's path ends there.
inline constexpr std::size_t kPartSize = std::size_t{4} << 20;

struct PackOptions {
  PackLevel level = PackLevel::Best;
  // Parts parsed at once, 1 to kMaxThreads (one in builds without threads).
  // The container does not depend on it.
  unsigned threads = 1;
};

// The whole container for `data`: header and token stream. Raises
// std::length_error when `data` is 2 GiB or more, or when its token stream
// would be (both sizes must stay below 2^31), and std::invalid_argument for
// a thread count out of range.
std::vector<std::uint8_t> Pack(std::span<const std::uint8_t> data, const PackOptions& options);

// The same on one thread.
inline std::vector<std::uint8_t> Pack(std::span<const std::uint8_t> data, PackLevel level) {
  return Pack(data, PackOptions{.level = level});
}

// Threads for a pack when none are asked for: one per core, at most kMaxThreads.
unsigned DefaultThreadCount();

}  // namespace ybpack
