// The diff of one new file from several old versions at once: a patch set
// (patch_set.h), the new content that costs the versions most carried once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diff.h"

namespace ybpack {

// A block of the new file is shared when the versions' own patches spend
// more on it together than the new file coded on its own does, by more than
// this: what copying it from the shared content costs each of them.
inline constexpr std::uint64_t kSharedBlockMargin = 16;

// A version keeps its own patch, from its old file alone, where that is
// no larger than its patch that copies from the shared content by more
// than a kOwnPatchAllowance-th of the shared content's patch: its update
// then decodes no shared content, worth a few more bytes to download (a
// version one fix from the new one decoded 1.9 MB of shared content for a
// change of 28 bytes, 7 times its own patch's time), while versions that
// need the shared content keep copying from it (a 16th of its decoded
// size made the package archives' sets of five versions 8 to 19 % larger).
inline constexpr std::uint64_t kOwnPatchAllowance = 32;

// Diffs of files this small (old and new together) run at once, one for
// each version (MakePatchSet).
inline constexpr std::uint64_t kSmallDiffBytes = std::uint64_t{64} << 20;

// The blocks shared, from what each version's own patch spends on each
// (`versions`) and what the new file coded on its own spends (`alone`), in
// the new file's order, neighbours joined into one range.
std::vector<NewRange> SharedRanges(std::span<const BlockCosts> versions, const BlockCosts& alone,
                                   std::uint64_t newSize);

// The set that rebuilds `newFile` from each of `oldFiles` (at least one,
// at most kMostSetVersions; the same file given twice is served once), each
// of its patches made by MakePatch with `options`: the set is the same
// whatever the number of threads.
std::vector<std::uint8_t> MakePatchSet(std::span<const std::span<const std::uint8_t>> oldFiles,
                                       std::span<const std::uint8_t> newFile,
                                       const DiffOptions& options);

}  // namespace ybpack
