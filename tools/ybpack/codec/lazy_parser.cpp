// The quick level: a lazy parse over hash chains. At each position it takes
// the match that saves the most bits, unless the next position offers a
// better one, in which case the current byte goes out as a literal.
#include "lazy_parser.h"

#include <algorithm>

#include "container.h"
#include "hash_chains.h"

namespace ybpack {

namespace {

constexpr int kMaxCandidates = 12;
constexpr std::uint32_t kMaxMatchLength = 65536;
// A match this long is taken without looking at more candidates.
constexpr std::uint32_t kNiceLength = 4096;
// A match this long is taken without looking at the next position's.
constexpr std::uint32_t kGoodLength = 16;

// Bits saved by a copy over sending its bytes as single literals.
int Gain(const MatchCandidate& match) {
  if (match.length == 0) return 0;
  return static_cast<int>(updater::kLiteralByteBits * match.length) -
         static_cast<int>(MatchBits(match.distance, match.length));
}

class LazyParser {
 public:
  LazyParser(std::span<const std::uint8_t> data, std::uint32_t start, TokenList& tokens)
      : data_(data),
        start_(start),
        tokens_(tokens),
        chains_(data),
        inserted_(start - std::min(start, updater::kMaxDistance)) {}

  void Run();

 private:
  MatchCandidate BestMatchAt(std::uint32_t position) const;
  void InsertUpTo(std::uint32_t end);

  std::span<const std::uint8_t> data_;
  std::uint32_t start_;
  TokenList& tokens_;
  HashChains chains_;
  // Positions below this are in the chains: at first the window before the
  // part, so that its matches reach into the part before.
  std::uint32_t inserted_;
};

MatchCandidate LazyParser::BestMatchAt(std::uint32_t position) const {
  const std::uint32_t maxLength =
      static_cast<std::uint32_t>(std::min<std::size_t>(kMaxMatchLength, data_.size() - position));
  // A nearer class may save more bits with a shorter match, so each class's
  // longest match is a contender.
  const MatchesByClass matches =
      chains_.LongestByClass(position, maxLength, kMaxCandidates, kNiceLength);
  MatchCandidate best;
  for (const MatchCandidate& candidate : {matches.near, matches.mid, matches.far}) {
    if (Gain(candidate) > Gain(best)) best = candidate;
  }
  return best;
}

void LazyParser::InsertUpTo(std::uint32_t end) {
  for (; inserted_ < end; ++inserted_)
    chains_.Insert(inserted_);
}

void LazyParser::Run() {
  const auto size = static_cast<std::uint32_t>(data_.size());
  std::uint32_t literalStart = start_;
  std::uint32_t position = start_;
  InsertUpTo(position);
  MatchCandidate match = position < size ? BestMatchAt(position) : MatchCandidate{};
  while (position < size) {
    InsertUpTo(position + 1);
    if (match.length == 0) {
      ++position;
      if (position < size) match = BestMatchAt(position);
      continue;
    }
    // A long match is taken as it is: one starting a byte later rarely saves more.
    const bool lookAhead = match.length < kGoodLength && position + 1 < size;
    const MatchCandidate next = lookAhead ? BestMatchAt(position + 1) : MatchCandidate{};
    if (Gain(next) > Gain(match)) {
      ++position;
      match = next;
      continue;
    }
    tokens_.Literals(data_.subspan(literalStart, position - literalStart));
    tokens_.Match(match.distance, match.length);
    position += match.length;
    literalStart = position;
    InsertUpTo(position);
    match = position < size ? BestMatchAt(position) : MatchCandidate{};
  }
  tokens_.Literals(data_.subspan(literalStart, size - literalStart));
}

}  // namespace

void ParseLazily(std::span<const std::uint8_t> data, std::uint32_t start, TokenList& tokens) {
  LazyParser(data, start, tokens).Run();
}

}  // namespace ybpack
