// The old file every input of fuzz_patch is applied to, and its seeds made from.
#pragma once

#include <cstdint>
#include <vector>

#include "sample_inputs.h"

namespace fuzz {

inline const std::vector<std::uint8_t>& PatchFuzzOldFile() {
  static const std::vector<std::uint8_t> old = updater::testing::MixedBytes(20000, 7);
  return old;
}

}  // namespace fuzz
