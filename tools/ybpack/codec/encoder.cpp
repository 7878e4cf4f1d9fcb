/*
 * Hands the input to the packer its level selects.
 */
#include "encoder.h"

namespace ybpack {

// Any level other than Best falls through to PackFast.
std::vector<std::uint8_t> Pack(std::span<const std::uint8_t> data, PackLevel level) {
  return level == PackLevel::Best ? PackBest(data) : PackFast(data);
}

}  // namespace ybpack
