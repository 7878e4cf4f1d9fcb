// What the diff's parser makes of a part of the new file, before it is
// coded: new bytes, aligned runs (new bytes aligned with the old file), and
// copies from earlier in the new file.
#pragma once

#include <cstdint>
#include <vector>

namespace ybpack {

struct DiffOp {
  enum class Kind : std::uint8_t {
    Literals,  // new bytes
    Aligned,   // new bytes aligned with the old file from `from`: the old bytes there,
               // some of them changed (the writer codes the changes, or copies)
    NewCopy,   // a copy from `from` bytes back in the new file
    OldCopy,   // a copy of the old bytes from `from`, as they are
  };
  Kind kind;
  std::uint64_t from;
  std::uint64_t length;
};

using DiffOps = std::vector<DiffOp>;

// Bytes of the new file from `begin`.
struct NewRange {
  std::uint64_t begin = 0;
  std::uint64_t length = 0;
  friend bool operator==(const NewRange&, const NewRange&) = default;
};

// What a patch's instructions take, in coded and stored bytes, in one block
// of kCostBlock bytes of the new file (each instruction's bytes are the
// block's where it ends; a run of literals, differences or stored bytes
// pays each block its own).
inline constexpr std::uint64_t kCostBlock = 256;
struct BlockCost {
  std::uint64_t block = 0;  // position / kCostBlock
  std::uint64_t bytes = 0;
  friend bool operator==(const BlockCost&, const BlockCost&) = default;
};
using BlockCosts = std::vector<BlockCost>;  // in block order, each block once

}  // namespace ybpack
