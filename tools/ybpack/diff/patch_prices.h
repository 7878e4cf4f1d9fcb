// What coding a bit costs under the patch's models, for the diff's parse
// by cost: prices in 1/16 bits, from the 12-bit probability the bit is
// coded with (patch_format.h, "Probabilities and mixing").
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "patch_format.h"

namespace ybpack {

inline constexpr int kPriceBitShift = 4;
inline constexpr std::uint32_t kPriceOfBit = 1u << kPriceBitShift;

// The price of a bit that was given probability p (1 to 4095) of 4096.
inline const std::array<std::uint32_t, 1 << updater::kProbabilityBits>& ProbabilityPrices() {
  static const auto prices = [] {
    std::array<std::uint32_t, 1 << updater::kProbabilityBits> table{};
    table[0] = 13 * kPriceOfBit;
    for (std::size_t p = 1; p < table.size(); ++p) {
      table[p] = static_cast<std::uint32_t>(
          std::lround(-std::log2(static_cast<double>(p) / 4096.0) * kPriceOfBit));
    }
    return table;
  }();
  return prices;
}

inline std::uint32_t BitPrice(unsigned probabilityOfOne, unsigned bit) {
  return ProbabilityPrices()[bit ? probabilityOfOne
                                 : (1u << updater::kProbabilityBits) - probabilityOfOne];
}

}  // namespace ybpack
