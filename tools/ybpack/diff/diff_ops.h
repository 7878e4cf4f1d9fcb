// What the diff's parser makes of a stretch of the new file, before it is
// coded: new bytes, and copies from the old file or from earlier in the new.
#pragma once

#include <cstdint>
#include <vector>

namespace ybpack {

struct DiffOp {
  enum class Kind : std::uint8_t { Literals, OldCopy, NewCopy };
  Kind kind;
  std::uint64_t from;  // OldCopy: the old file's position; NewCopy: the distance back
  std::uint64_t length;
};

using DiffOps = std::vector<DiffOp>;

}  // namespace ybpack
