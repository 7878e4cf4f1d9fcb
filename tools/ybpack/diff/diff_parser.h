// Parses a stretch of the new file into literals and copies (diff_ops.h).
//
// At each position it weighs, by an estimate of their coded bits against
// literals of kLiteralBits each:
//   - going on from the old file's cursor (where the last copy from the old
//     file left off, moved on by every byte since): how a stretch that
//     differs from the old file in a few bytes is coded, as its differences
//     stay literals in between;
//   - the old file's positions the OldIndex gives for the bytes there, each
//     extended forwards and then backwards over the literals before it;
//   - earlier positions of the stretch itself, within the decoder's window,
//     by a smaller index of its own.
// It takes the best gain, unless the next position offers a better one by
// more than a literal (one step of lazy matching).
//
// A stretch is parsed on its own, so stretches can be parsed at once on
// several threads, and the result does not depend on how many.
#pragma once

#include <cstdint>
#include <span>

#include "diff_ops.h"
#include "old_index.h"

namespace ybpack {

DiffOps ParseStretch(const OldIndex& index, std::span<const std::uint8_t> oldFile,
                     std::span<const std::uint8_t> newFile, std::uint64_t begin, std::uint64_t end);

}  // namespace ybpack
