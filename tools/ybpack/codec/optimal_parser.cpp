// The best-ratio level: an optimal parse.
//
// A container's size is the sum of its tokens' sizes: one flag bit per token
// and 8 bits per token byte (LiteralByte 9, LiteralRun of n bytes 8n + 9,
// NearCopy 9, MidCopy 17, FarCopy 25), give or take the last FlagByte's
// unused bits. So the smallest container is a shortest path from the first
// byte position to the last, each edge one token at its exact size. Among
// paths of equal size the one with fewer tokens wins: it decodes faster.
//
// The positions are taken in order, each one's shortest path being final
// when it is reached: it sends its edges ahead (a literal byte and every
// copy its matches allow), and pulls in the cheapest literal run that ends
// there. The cost of a copy token depends only on its distance class and
// length, so the longest match in each class is all a position needs; a
// binary tree (binary_tree.h) finds them.
//
// Two shortcuts keep this fast without costing much: the input is parsed in
// blocks of 256 KiB (a path ends at each block's end), and a match of 256
// bytes or more is taken at once in 256-, 1024- or 4096-byte copies, so long
// runs cost one match search per chunk rather than per byte. A parse covers
// one part of the input (pack.h), and its last block ends with the part; the
// tree holds the window before the part, so matches reach into it as they
// would in a parse of the whole input.
#include "optimal_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "binary_tree.h"
#include "container.h"

namespace ybpack {

namespace {

using updater::kFarCopy;
using updater::kLiteralRunMax;
using updater::kLiteralRunMin;
using updater::kMidCopy;
using updater::kNearCopy;

constexpr std::uint32_t kBlockSize = 1u << 18;
constexpr std::uint32_t kNiceLength = 256;
constexpr std::uint32_t kMaxMatchLength = 65536;

// A path's cost: its size in bits in the high half, its token count in the
// low half, so comparing costs compares sizes first, then token counts.
using PathCost = std::int64_t;
constexpr PathCost kUnreached = std::numeric_limits<PathCost>::max();
constexpr PathCost TokenCost(std::uint32_t bits) {
  return PathCost{bits} << 32 | 1;
}

// The last token of a position's shortest path: `length` bytes back, a copy
// from `distance` back, or literals when the distance is 0 (one byte: a
// LiteralByte, more: a LiteralRun).
struct Edge {
  std::uint16_t length = 0;
  std::uint16_t distance = 0;
};

// The cheapest start of a literal run ending at a position: the minimum of
// cost[j] - 8j over the starts j that give a run of 9 to 40 bytes, kept as
// a queue of starts whose values increase (each start goes in and out once).
class RunStarts {
 public:
  void Clear() { head_ = tail_ = 0; }
  bool Empty() const { return head_ == tail_; }
  std::uint32_t Best() const { return starts_[head_ % kSlots]; }

  // Adds start `j` with value `value`, dropping starts it is at least as good as.
  void Add(std::uint32_t j, PathCost value) {
    while (!Empty() && values_[(tail_ - 1) % kSlots] >= value)
      --tail_;
    starts_[tail_ % kSlots] = j;
    values_[tail_ % kSlots] = value;
    ++tail_;
  }
  void DropBefore(std::uint32_t first) {
    while (!Empty() && starts_[head_ % kSlots] < first)
      ++head_;
  }

 private:
  static constexpr std::size_t kSlots = 64;  // holds the 32 starts a run can have
  std::array<std::uint32_t, kSlots> starts_{};
  std::array<PathCost, kSlots> values_{};
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

class OptimalParser {
 public:
  OptimalParser(std::span<const std::uint8_t> data, std::uint32_t start, TokenList& tokens)
      : data_(data), start_(start), tokens_(tokens), tree_(data) {}

  void Run();

 private:
  // Finds the shortest path over [start, end). Stops early at a position
  // where a match of kNiceLength or more starts, and returns it in
  // `longMatch`. Returns where the path ends.
  std::uint32_t ParseBlock(std::uint32_t start, std::uint32_t end, MatchCandidate& longMatch);
  void EmitPath(std::uint32_t start, std::uint32_t stop);
  std::uint32_t EmitLongMatch(MatchCandidate match);
  MatchesByClass FindMatches(std::uint32_t position);

  // Offers `target` (relative to the block) a path through `edge` at `cost`.
  void Relax(std::uint32_t target, PathCost cost, Edge edge) {
    if (cost < cost_[target]) {
      cost_[target] = cost;
      edge_[target] = edge;
    }
  }
  // Offers copies of every length in [first, last] from relative position k.
  void RelaxCopies(std::uint32_t k, std::uint32_t first, std::uint32_t last, std::uint32_t distance,
                   std::uint32_t bits) {
    const PathCost cost = cost_[k] + TokenCost(bits);
    for (std::uint32_t length = first; length <= last; ++length) {
      Relax(k + length, cost,
            {static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
    }
  }

  std::span<const std::uint8_t> data_;
  std::uint32_t start_;
  TokenList& tokens_;
  BinaryTree tree_;
  std::uint32_t inserted_ = 0;  // positions below this are in the tree

  // Per position of the block being parsed (index 0 is its start).
  std::vector<PathCost> cost_;
  std::vector<Edge> edge_;
  RunStarts runStarts_;
};

// The matches at `position`, after adding the positions before it that a
// long match skipped, or that lie before the part, to the tree (those still
// within reach of it).
MatchesByClass OptimalParser::FindMatches(std::uint32_t position) {
  inserted_ = std::max(inserted_, position - std::min(position, updater::kMaxDistance));
  for (; inserted_ < position; ++inserted_)
    tree_.Insert(inserted_, kNiceLength);
  ++inserted_;
  return tree_.FindAndInsert(position, kNiceLength);
}

std::uint32_t OptimalParser::ParseBlock(std::uint32_t start, std::uint32_t end,
                                        MatchCandidate& longMatch) {
  const std::uint32_t size = end - start;
  cost_.assign(size + 1, kUnreached);
  edge_.resize(size + 1);
  cost_[0] = 0;
  runStarts_.Clear();

  for (std::uint32_t k = 0;; ++k) {
    // A literal run of n bytes from j to k costs cost[j] + 8n + 9 bits, or
    // (cost[j] - 8j) + 8k + 9: the best start is the one of least cost[j] - 8j.
    if (k >= kLiteralRunMin) {
      const std::uint32_t j = k - kLiteralRunMin;
      runStarts_.Add(j, cost_[j] - (PathCost{8 * j} << 32));
    }
    if (k >= kLiteralRunMax) runStarts_.DropBefore(k - kLiteralRunMax);
    if (!runStarts_.Empty()) {
      const std::uint32_t j = runStarts_.Best();
      Relax(k, cost_[j] + TokenCost(updater::LiteralRunBits(k - j)),
            {static_cast<std::uint16_t>(k - j), 0});
    }
    if (k == size) return end;

    const std::uint32_t position = start + k;
    const MatchesByClass matches = FindMatches(position);
    if (matches.far.length >= kNiceLength) {
      longMatch = {matches.far.distance,
                   MatchLength(data_, position, matches.far.distance, kMaxMatchLength)};
      return position;
    }

    Relax(k + 1, cost_[k] + TokenCost(updater::kLiteralByteBits), {1, 0});
    // Each length goes to the cheapest class that has it: lengths a nearer
    // class covers are not offered again at a higher price.
    const std::uint32_t room = size - k;
    const std::uint32_t nearLast = std::min({kNearCopy.maxLength, matches.near.length, room});
    const bool hasNear = matches.near.length >= kNearCopy.minLength;
    if (hasNear) {
      RelaxCopies(k, kNearCopy.minLength, nearLast, matches.near.distance, kNearCopy.Bits());
    }
    const std::uint32_t covered = hasNear ? nearLast : kNearCopy.minLength;
    const std::uint32_t midLast = std::min({kMidCopy.maxLength, matches.mid.length, room});
    const bool hasMid = matches.mid.length >= kMidCopy.minLength;
    if (hasMid) RelaxCopies(k, covered + 1, midLast, matches.mid.distance, kMidCopy.Bits());
    const std::uint32_t farFirst = std::max(covered, hasMid ? midLast : 0) + 1;
    const std::uint32_t farLast = std::min({kFarCopy.maxLength, matches.far.length, room});
    if (matches.far.length >= kFarCopy.minLength) {
      RelaxCopies(k, farFirst, farLast, matches.far.distance, kFarCopy.Bits());
    }
  }
}

void OptimalParser::EmitPath(std::uint32_t start, std::uint32_t stop) {
  std::vector<Edge> path;
  for (std::uint32_t k = stop - start; k > 0; k -= edge_[k].length)
    path.push_back(edge_[k]);
  std::uint32_t position = start;
  for (auto edge = path.rbegin(); edge != path.rend(); ++edge) {
    if (edge->distance != 0) {
      tokens_.Copy(edge->distance, edge->length);
    } else if (edge->length == 1) {
      tokens_.LiteralByte(data_[position]);
    } else {
      tokens_.LiteralRun(data_.subspan(position, edge->length));
    }
    position += edge->length;
  }
}

// Writes the longest prefix of a long match that whole copies of the largest
// fitting length (256, 1024 or 4096) make, and returns its length. The rest
// is left to the next block's parse.
std::uint32_t OptimalParser::EmitLongMatch(MatchCandidate match) {
  const auto [long1024, long4096] = updater::kLongCopyLengths;
  const std::uint32_t chunk = match.length >= long4096   ? long4096
                              : match.length >= long1024 ? long1024
                                                         : kFarCopy.maxLength;
  const std::uint32_t taken = match.length / chunk * chunk;
  for (std::uint32_t done = 0; done < taken; done += chunk)
    tokens_.Copy(match.distance, chunk);
  return taken;
}

void OptimalParser::Run() {
  const auto size = static_cast<std::uint32_t>(data_.size());
  std::uint32_t position = start_;
  while (position < size) {
    MatchCandidate longMatch;
    const std::uint32_t stop =
        ParseBlock(position, std::min(size, position + kBlockSize), longMatch);
    EmitPath(position, stop);
    position = stop;
    if (longMatch.length != 0) position += EmitLongMatch(longMatch);
  }
}

}  // namespace

void ParseOptimally(std::span<const std::uint8_t> data, std::uint32_t start, TokenList& tokens) {
  OptimalParser(data, start, tokens).Run();
}

}  // namespace ybpack
