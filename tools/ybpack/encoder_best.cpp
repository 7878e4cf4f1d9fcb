// The best-ratio level. Until the optimal parse lands it uses the lazy parse.
#include "encoder.h"

namespace ybpack {

std::vector<std::uint8_t> PackBest(std::span<const std::uint8_t> data) { return PackFast(data); }

}  // namespace ybpack
