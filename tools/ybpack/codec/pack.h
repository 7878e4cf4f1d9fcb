// The codec's entry point: turns bytes into a payload container.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace ybpack {

enum class PackLevel {
  Fast,  // lazy parse over hash chains
  Best,  // smallest container the format allows (optimal parse)
};

// The whole container for `data`: header and token stream. Raises
// std::length_error when `data` is 2 GiB or more, or when its token stream
// would be (both sizes must stay below 2^31).
std::vector<std::uint8_t> Pack(std::span<const std::uint8_t> data, PackLevel level);

}  // namespace ybpack
