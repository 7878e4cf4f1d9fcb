// Writes a token stream in the payload container format: groups of up to
// eight tokens, each group led by its FlagByte. The tokens come in lists,
// one per part of the input (token_list.h); the groups run on from one list
// to the next exactly as if all the tokens were in one list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "container.h"
#include "token_list.h"

namespace ybpack {

class TokenWriter {
 public:
  // Room for the container of an input of `inputSize` bytes is reserved at
  // once (MaxStreamSize), so the container is never copied to grow.
  explicit TokenWriter(std::size_t inputSize = 0);

  // Puts `tokens` after the tokens written so far.
  void Append(const TokenList& tokens);

  // Token-stream bytes written so far.
  std::size_t StreamSize() const { return container_.size() - updater::kHeaderSize; }

  // The finished container: header followed by the token stream, handed
  // over (the writer is then empty). A full last group gets no trailing
  // FlagByte. Both sizes must be below 2^31: Pack checks them.
  std::vector<std::uint8_t> Finish();

 private:
  void BeginToken(bool coded);

  std::vector<std::uint8_t> container_;  // header space, then the token stream
  std::size_t flagIndex_ = 0;
  int tokensInGroup_ = updater::kTokensPerGroup;  // no group open yet
  std::uint64_t produced_ = 0;
};

}  // namespace ybpack
