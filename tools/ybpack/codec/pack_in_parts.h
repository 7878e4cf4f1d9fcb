// Packing in parts of another size than the packer's own, for the tests,
// the fuzzers and the benchmarks: small parts let small inputs cross many
// part starts, and one part for the whole input shows what cutting costs.
// The packer itself always cuts at kPartSize (Pack, pack.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pack.h"

namespace ybpack {

// Pack with parts of `partSize` bytes; raises std::invalid_argument when
// `partSize` is 0, and otherwise as Pack.
std::vector<std::uint8_t> PackInParts(std::span<const std::uint8_t> data,
                                      const PackOptions& options, std::size_t partSize);

}  // namespace ybpack
