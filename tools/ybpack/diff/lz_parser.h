// A parse of a part of the new file by cost: copies of the old file from
// anywhere in it (from the cursor, from a recent alignment, or after a
// seek), copies of the part's earlier bytes (at the last or a recent
// distance, or at a new one) and literals, chosen position by position by
// what the writer's models would charge for each (patch_prices.h), in the
// manner of LZMA's optimal parse. The part is parsed in stretches of up to
// kLzStretch positions, each coded before the next is parsed, so the
// prices follow the models as they learn.
#pragma once

#include <cstdint>
#include <span>

#include "old_matcher.h"
#include "patch_writer.h"

namespace ybpack {

inline constexpr std::uint32_t kLzStretch = 4096;

// Parses and codes [begin, end) of the new file with `writer`, which has
// produced up to `begin`.
void WriteLzPart(const OldMatcher& matcher, std::span<const std::uint8_t> oldFile,
                 std::span<const std::uint8_t> newFile, std::uint64_t begin, std::uint64_t end,
                 PatchWriter& writer);

}  // namespace ybpack
