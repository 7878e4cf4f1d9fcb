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

// The whole container for `data`: header and token stream. Inputs of 2 GiB
// or more cannot be expressed and raise std::length_error.
std::vector<std::uint8_t> Pack(std::span<const std::uint8_t> data, PackLevel level);

std::vector<std::uint8_t> PackFast(std::span<const std::uint8_t> data);
std::vector<std::uint8_t> PackBest(std::span<const std::uint8_t> data);

}  // namespace ybpack
