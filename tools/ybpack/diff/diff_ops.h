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

}  // namespace ybpack
