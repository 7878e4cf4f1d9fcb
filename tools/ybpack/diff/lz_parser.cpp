#include "lz_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "matching_bytes.h"
#include "patch_format.h"
#include "patch_prices.h"

namespace ybpack {

std::uint32_t NewFilePast::Key(const std::uint8_t* at) {
  std::uint64_t key;
  std::memcpy(&key, at, kKeyBytes);
  return static_cast<std::uint32_t>((key * 0x9E3779B97F4A7C15u) >> (64 - kHeadBits));
}

NewFilePast::NewFilePast(std::span<const std::uint8_t> newFile, std::uint64_t partSize)
    : new_(newFile), stride_(newFile.size() >= kWideFrom ? kWideStride : kStride) {
  const std::uint64_t places = newFile.size() / stride_ + 1;
  if (newFile.size() / stride_ >= kNone) return;  // too large to index: no copies from the past
  previous_.assign(static_cast<std::size_t>(places), kNone);
  std::vector<std::uint32_t> heads(std::size_t{1} << kHeadBits, kNone);
  for (std::uint64_t place = 0; place * stride_ < newFile.size(); ++place) {
    const std::uint64_t position = place * stride_;
    if (position % partSize == 0) heads_.push_back(heads);
    if (position + kKeyBytes > newFile.size()) continue;
    std::uint32_t& head = heads[Key(newFile.data() + position)];
    previous_[static_cast<std::size_t>(place)] = head;
    head = static_cast<std::uint32_t>(place);
  }
}

template <class Found>
void NewFilePast::Matches(std::size_t part, std::uint64_t position, std::uint64_t available,
                          Found found) const {
  if (part >= heads_.size() || available < kKeyBytes) return;
  std::uint32_t place = heads_[part][Key(new_.data() + position)];
  std::uint64_t longest = kKeyBytes - 1;
  for (int depth = 0; depth < kDepth && place != kNone; ++depth) {
    const std::uint64_t earlier = place * stride_;
    if (longest >= available) break;
    if (new_[earlier + longest] == new_[position + longest]) {
      const std::uint64_t length =
          MatchingBytes(new_.data() + earlier, new_.data() + position, available);
      if (length > longest) {
        longest = length;
        found(position - earlier, length);
      }
    }
    place = previous_[place];
  }
}

namespace {

using updater::Decision;
using updater::NumberKind;
using updater::PatchState;

// A match this long is taken at once, whole, ending the span: longer
// ones gain nothing from the search and would make it slow.
constexpr std::uint32_t kNiceLength = 96;
// The shortest copies looked at: from the cursor, from a recent alignment
// or distance, and the rest.
constexpr std::uint32_t kLeastCursorCopy = 1;
constexpr std::uint32_t kLeastRecentCopy = 2;
constexpr std::uint32_t kLeastFarCopy = 4;
// Earlier positions of the part looked at for a copy, newest first.
constexpr int kChainDepth = 64;
constexpr std::uint32_t kNoPrice = std::numeric_limits<std::uint32_t>::max();
// What the player waits for is the download and the decoding: a literal
// takes the decoder some 10 ns more than a copied byte, as long as a bit
// takes to download at 10 MB/s, so each literal is charged a bit more than
// the models say (the 61 MB code archive pair's patch decodes in 10 % less
// time, and is no larger).
constexpr std::uint32_t kLiteralDecodePrice = kPriceOfBit;

// The part's earlier positions by their next 4 bytes, newest first. The
// chains start from 2^kHeadBits heads (4 MiB), so that a part of 16 MiB
// puts 16 positions in a chain on average: few of the kChainDepth looked
// at are another key's, each a wait on memory for nothing.
class NewChains {
 public:
  static constexpr int kHeadBits = 20;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  NewChains(std::span<const std::uint8_t> newFile, std::uint64_t begin, std::uint64_t end)
      : new_(newFile),
        begin_(begin),
        end_(end),
        inserted_(begin),
        heads_(std::size_t{1} << kHeadBits, kNone),
        previous_(static_cast<std::size_t>(end - begin), kNone) {}

  // Every position before `position` is in its chain.
  void InsertUpTo(std::uint64_t position) {
    for (; inserted_ < position && inserted_ + 4 <= end_; ++inserted_) {
      std::uint32_t& head = heads_[Hash(new_.data() + inserted_)];
      previous_[static_cast<std::size_t>(inserted_ - begin_)] = head;
      head = static_cast<std::uint32_t>(inserted_ - begin_);
    }
    inserted_ = std::max(inserted_, position);
  }

  // Calls found(distance, length) for the earlier positions that match at
  // least kLeastFarCopy bytes at `position`, each longer than the last.
  template <class Found>
  void Matches(std::uint64_t position, std::uint64_t available, Found found) const {
    if (available < 4 || position + 4 > end_) return;
    std::uint32_t candidate = heads_[Hash(new_.data() + position)];
    std::uint64_t longest = kLeastFarCopy - 1;
    for (int depth = 0; depth < kChainDepth && candidate != kNone; ++depth) {
      const std::uint64_t earlier = begin_ + candidate;
      const std::uint64_t distance = position - earlier;
      if (distance > updater::kNewWindow) break;
      if (longest >= available) break;
      if (new_[earlier + longest] == new_[position + longest]) {
        const std::uint64_t length =
            MatchingBytes(new_.data() + earlier, new_.data() + position, available);
        if (length > longest) {
          longest = length;
          found(distance, length);
          if (length >= kNiceLength) break;
        }
      }
      candidate = previous_[candidate];
    }
  }

 private:
  static std::uint32_t Hash(const std::uint8_t* at) {
    std::uint32_t key;
    std::memcpy(&key, at, 4);
    return (key * 2654435761u) >> (32 - kHeadBits);
  }

  std::span<const std::uint8_t> new_;
  std::uint64_t begin_, end_, inserted_;
  std::vector<std::uint32_t> heads_;
  std::vector<std::uint32_t> previous_;
};

enum class StepKind : std::uint8_t { Literal, OldCopy, NewCopy };

// How the cheapest parse found so far reaches a position of the span.
struct Step {
  std::uint32_t price = kNoPrice;
  std::uint32_t from = 0;
  std::uint32_t length = 0;
  StepKind kind = StepKind::Literal;
  // The alignment taken (OldCopy) or the distance (NewCopy).
  std::uint64_t target = 0;
  // Filled in when the position is reached: the moves after the step, and
  // for a literal run, whether its match bytes are the new file's.
  PatchWriter::Moves moves;
  bool runMatchesNew = false;
};

// The moves after `kind` from `before`.
PatchWriter::Moves MovesAfter(const PatchWriter::Moves& before, StepKind kind,
                              std::uint64_t target) {
  PatchWriter::Moves after = before;
  switch (kind) {
    case StepKind::Literal:
      after.state = PatchState::Literals;
      break;
    case StepKind::OldCopy:
      if (target != before.alignment) {
        int which = 0;
        while (which < updater::kRecentKept && before.recent.alignments[which] != target)
          ++which;
        updater::RecentMoves::Take(after.recent.alignments, which, target, before.alignment);
        after.alignment = target;
      }
      after.state = PatchState::Copy;
      break;
    case StepKind::NewCopy:
      if (target != before.distance) {
        int which = 0;
        while (which < 2 && before.recent.distances[which] != target)
          ++which;
        if (which == 2) which = updater::kRecentKept;
        after.distance =
            updater::RecentMoves::Take(after.recent.distances, which, target, before.distance);
      }
      after.state = PatchState::NewCopy;
      break;
  }
  return after;
}

// The prices of the instructions' fixed parts under each previous kind, and
// of short lengths, as the models are at the start of a span.
struct SpanPrices {
  std::uint32_t literalStart[updater::kPatchStates];
  std::uint32_t copy[updater::kPatchStates];
  std::uint32_t recentSeek[updater::kPatchStates][updater::kRecentKept];
  std::uint32_t seek[updater::kPatchStates][2];  // by the sign
  std::uint32_t lastDistance[updater::kPatchStates];
  std::uint32_t recentDistance[updater::kPatchStates][2];
  std::uint32_t newDistance[updater::kPatchStates];
  std::uint32_t copyLength[kNiceLength + 1];
  std::uint32_t newCopyLength[kNiceLength + 1];

  explicit SpanPrices(const PatchWriter& writer) {
    const auto decision = [&writer](Decision d, std::size_t state, unsigned bit) {
      return writer.DecisionPrice(d, static_cast<PatchState>(state), bit);
    };
    for (std::size_t s = 0; s < updater::kPatchStates; ++s) {
      const std::uint32_t instruction = decision(Decision::IsEnd, s, 0);
      literalStart[s] = instruction + decision(Decision::IsFromOld, s, 0) +
                        decision(Decision::IsLiterals, s, 1) +
                        writer.NumberPrice(NumberKind::LiteralsLength, 1);
      copy[s] = instruction + decision(Decision::IsFromOld, s, 1) +
                decision(Decision::IsSeek, s, 0) + decision(Decision::IsCopy, s, 1);
      const std::uint32_t seekStart =
          instruction + decision(Decision::IsFromOld, s, 1) + decision(Decision::IsSeek, s, 1);
      const std::uint32_t recent = seekStart + decision(Decision::IsRepeatSeek, s, 1);
      recentSeek[s][0] = recent + decision(Decision::IsFirstRecentSeek, s, 1);
      recentSeek[s][1] = recent + decision(Decision::IsFirstRecentSeek, s, 0) +
                         decision(Decision::IsSecondRecentSeek, s, 1);
      recentSeek[s][2] = recent + decision(Decision::IsFirstRecentSeek, s, 0) +
                         decision(Decision::IsSecondRecentSeek, s, 0);
      for (unsigned sign = 0; sign < 2; ++sign)
        seek[s][sign] = seekStart + decision(Decision::IsRepeatSeek, s, 0) +
                        decision(Decision::SeekSign, s, sign);
      const std::uint32_t fromNew = instruction + decision(Decision::IsFromOld, s, 0) +
                                    decision(Decision::IsLiterals, s, 0) +
                                    decision(Decision::IsStored, s, 0);
      const std::uint32_t repeat = fromNew + decision(Decision::IsRepeat, s, 1);
      lastDistance[s] = repeat + decision(Decision::IsFirstRecentDistance, s, 1);
      recentDistance[s][0] = repeat + decision(Decision::IsFirstRecentDistance, s, 0) +
                             decision(Decision::IsSecondRecentDistance, s, 1);
      recentDistance[s][1] = repeat + decision(Decision::IsFirstRecentDistance, s, 0) +
                             decision(Decision::IsSecondRecentDistance, s, 0);
      newDistance[s] = fromNew + decision(Decision::IsRepeat, s, 0);
    }
    for (std::uint32_t length = 1; length <= kNiceLength; ++length) {
      copyLength[length] = writer.NumberPrice(NumberKind::CopyLength, length);
      newCopyLength[length] = writer.NumberPrice(NumberKind::NewCopyLength, length);
    }
  }
};

class LzParser {
 public:
  LzParser(const OldMatcher& matcher, const NewFilePast& past, std::size_t part,
           std::span<const std::uint8_t> oldFile, std::span<const std::uint8_t> newFile,
           std::uint64_t end, PatchWriter& writer)
      : matcher_(matcher),
        past_(past),
        part_(part),
        old_(oldFile),
        new_(newFile),
        segmentStart_(writer.SegmentStart()),
        end_(end),
        writer_(writer),
        chains_(newFile, segmentStart_, end),
        steps_(kLzSpan + 1) {}

  // Whether the part was parsed before its price came to more than mostBytes.
  bool Run(std::uint64_t mostBytes) {
    const std::uint64_t mostPrice =
        mostBytes > std::numeric_limits<std::uint64_t>::max() / (8 * kPriceOfBit)
            ? std::numeric_limits<std::uint64_t>::max()
            : mostBytes * 8 * kPriceOfBit;
    while (writer_.Produced() < end_) {
      ParseSpan();
      if (price_ > mostPrice) return false;
    }
    return true;
  }

 private:
  struct Candidate {
    StepKind kind;
    std::uint64_t target;  // alignment or distance
    std::uint32_t base;    // the price of all but the length
    std::uint32_t least, length;
  };

  void ParseSpan();
  void Expand(std::uint32_t at, std::uint32_t room, const SpanPrices& prices);
  void Relax(std::uint32_t to, std::uint32_t price, std::uint32_t from, StepKind kind,
             std::uint32_t length, std::uint64_t target) {
    Step& step = steps_[to];
    if (price >= step.price) return;
    step.price = price;
    step.from = from;
    step.kind = kind;
    step.length = length;
    step.target = target;
  }
  void Reached(std::uint32_t at);
  void Emit(std::uint32_t to, DiffOps& ops) const;
  std::uint64_t OldLength(std::uint64_t position, std::uint64_t alignment) const;
  std::uint8_t MatchByte(std::uint64_t position, const Step& step) const;

  const OldMatcher& matcher_;
  const NewFilePast& past_;
  const std::size_t part_;
  const std::span<const std::uint8_t> old_;
  const std::span<const std::uint8_t> new_;
  // The parse may begin after the segment's start: its chains hold the
  // segment's bytes before it too.
  const std::uint64_t segmentStart_, end_;
  PatchWriter& writer_;
  NewChains chains_;
  std::vector<Step> steps_;
  std::uint64_t start_ = 0;  // the span's first position
  std::vector<Candidate> candidates_;
  // A match of kNiceLength or more found at a position of the span.
  bool long_ = false;
  Candidate longest_{};
  // What the spans so far were priced at, less the literals' decoding.
  std::uint64_t price_ = 0;
};

// Old bytes that agree from `position` under `alignment` (0 beyond the old
// file).
std::uint64_t LzParser::OldLength(std::uint64_t position, std::uint64_t alignment) const {
  const std::uint64_t from = position + alignment;
  if (from >= old_.size()) return 0;
  return MatchingBytes(old_.data() + from, new_.data() + position,
                       std::min({old_.size() - from, end_ - position, OldMatcher::kLongestLooked}));
}

// The match byte a literal at `position` is coded with, after `step`
// (PatchWriter::MatchByte).
std::uint8_t LzParser::MatchByte(std::uint64_t position, const Step& step) const {
  const bool matchesNew =
      step.moves.state == PatchState::Literals
          ? step.runMatchesNew
          : step.moves.state == PatchState::NewCopy &&
                updater::LiteralsMatchNew(step.moves.distance, position - segmentStart_);
  if (matchesNew) return new_[position - step.moves.distance];
  const std::uint64_t from = position + step.moves.alignment;
  return from < old_.size() ? old_[from] : 0;
}

// The position `at` of the span has its cheapest step: its moves follow.
void LzParser::Reached(std::uint32_t at) {
  Step& step = steps_[at];
  if (at == 0) return;
  const Step& before = steps_[step.from];
  step.moves = MovesAfter(before.moves, step.kind, step.target);
  step.runMatchesNew =
      step.kind == StepKind::Literal &&
      (before.moves.state == PatchState::Literals ? before.runMatchesNew
                                                  : before.moves.state == PatchState::NewCopy);
}

void LzParser::ParseSpan() {
  start_ = writer_.Produced();
  const auto room = static_cast<std::uint32_t>(std::min<std::uint64_t>(kLzSpan, end_ - start_));
  const SpanPrices prices(writer_);
  for (std::uint32_t i = 0; i <= room; ++i)
    steps_[i].price = kNoPrice;
  steps_[0].price = 0;
  steps_[0].moves = writer_.CurrentMoves();
  steps_[0].runMatchesNew = false;
  long_ = false;
  std::uint32_t last = room;
  for (std::uint32_t at = 0; at < room; ++at) {
    if (steps_[at].price == kNoPrice) continue;
    Reached(at);
    chains_.InsertUpTo(start_ + at);
    Expand(at, room, prices);
    if (long_) {
      last = at;
      break;
    }
  }
  if (!long_) Reached(room);
  DiffOps ops;
  Emit(last, ops);
  price_ += steps_[last].price;
  for (const DiffOp& op : ops) {
    if (op.kind == DiffOp::Kind::Literals) price_ -= op.length * kLiteralDecodePrice;
  }
  if (long_) {
    price_ += longest_.base - steps_[last].price +
              writer_.NumberPrice(longest_.kind == StepKind::OldCopy ? NumberKind::CopyLength
                                                                     : NumberKind::NewCopyLength,
                                  longest_.length);
    ops.push_back(
        longest_.kind == StepKind::OldCopy
            ? DiffOp{DiffOp::Kind::OldCopy, start_ + last + longest_.target, longest_.length}
            : DiffOp{DiffOp::Kind::NewCopy, longest_.target, longest_.length});
    chains_.InsertUpTo(start_ + last + longest_.length);
  }
  writer_.Write(ops);
}

void LzParser::Expand(std::uint32_t at, std::uint32_t room, const SpanPrices& prices) {
  const Step& step = steps_[at];
  const std::uint64_t position = start_ + at;
  const auto state = static_cast<std::size_t>(step.moves.state);
  const std::uint64_t available = end_ - position;

  // A literal.
  {
    const bool first = step.moves.state != PatchState::Literals;
    const std::uint8_t before = position != segmentStart_ ? new_[position - 1] : 0;
    const std::uint32_t price =
        step.price + (first ? prices.literalStart[state] : 0) +
        writer_.LiteralPrice(before, MatchByte(position, step), new_[position]) +
        kLiteralDecodePrice;
    Relax(at + 1, price, at, StepKind::Literal, 1, 0);
  }

  candidates_.clear();
  // Copies from the old file: at the cursor, at a recent alignment, and the
  // longest match anywhere (its place the nearest the cursor).
  const PatchWriter::Moves& moves = step.moves;
  const std::uint64_t cursorLength = OldLength(position, moves.alignment);
  if (cursorLength >= kLeastCursorCopy) {
    candidates_.push_back({StepKind::OldCopy, moves.alignment, step.price + prices.copy[state],
                           kLeastCursorCopy, static_cast<std::uint32_t>(cursorLength)});
  }
  const std::uint32_t afterSeek = prices.copy[static_cast<std::size_t>(PatchState::Seek)];
  for (int which = 0; which < updater::kRecentKept; ++which) {
    const std::uint64_t alignment = moves.recent.alignments[which];
    if (alignment == moves.alignment) continue;
    const std::uint64_t length = OldLength(position, alignment);
    if (length >= kLeastRecentCopy) {
      candidates_.push_back({StepKind::OldCopy, alignment,
                             step.price + prices.recentSeek[state][which] + afterSeek,
                             kLeastRecentCopy, static_cast<std::uint32_t>(length)});
    }
  }
  const std::uint64_t cursor = position + moves.alignment;
  const auto match = matcher_.Longest(new_.data() + position, available,
                                      cursor < old_.size() ? cursor : old_.size());
  if (match.length >= kLeastFarCopy) {
    const std::uint64_t alignment = match.position - position;
    const bool known =
        alignment == moves.alignment ||
        std::find(std::begin(moves.recent.alignments), std::end(moves.recent.alignments),
                  alignment) != std::end(moves.recent.alignments);
    if (!known) {
      const bool backwards = match.position < cursor;
      const std::uint64_t distance = backwards ? cursor - match.position : match.position - cursor;
      candidates_.push_back({StepKind::OldCopy, alignment,
                             step.price + prices.seek[state][backwards ? 1 : 0] +
                                 writer_.NumberPrice(NumberKind::SeekDistance, distance) +
                                 afterSeek,
                             kLeastFarCopy, static_cast<std::uint32_t>(match.length)});
    }
  }
  // Copies from the part's earlier bytes: at the last or a recent
  // distance, or any other in reach.
  const auto newLength = [&](std::uint64_t distance) -> std::uint64_t {
    if (distance == 0 || distance > position) return 0;
    return MatchingBytes(new_.data() + position - distance, new_.data() + position,
                         std::min(available, OldMatcher::kLongestLooked));
  };
  const std::uint64_t lastLength = newLength(moves.distance);
  if (lastLength >= kLeastRecentCopy) {
    candidates_.push_back({StepKind::NewCopy, moves.distance,
                           step.price + prices.lastDistance[state], kLeastRecentCopy,
                           static_cast<std::uint32_t>(lastLength)});
  }
  for (int which = 0; which < 2; ++which) {
    const std::uint64_t distance = moves.recent.distances[which];
    if (distance == moves.distance) continue;
    const std::uint64_t length = newLength(distance);
    if (length >= kLeastRecentCopy) {
      candidates_.push_back({StepKind::NewCopy, distance,
                             step.price + prices.recentDistance[state][which], kLeastRecentCopy,
                             static_cast<std::uint32_t>(length)});
    }
  }
  const auto offerNew = [&](std::uint64_t distance, std::uint64_t length) {
    if (distance == moves.distance || distance == moves.recent.distances[0] ||
        distance == moves.recent.distances[1]) {
      return;
    }
    candidates_.push_back({StepKind::NewCopy, distance,
                           step.price + prices.newDistance[state] +
                               writer_.NumberPrice(NumberKind::NewDistance, distance),
                           kLeastFarCopy, static_cast<std::uint32_t>(length)});
  };
  const std::uint64_t looked = std::min(available, OldMatcher::kLongestLooked);
  chains_.Matches(position, looked, offerNew);
  past_.Matches(part_, position, looked, offerNew);

  // A match of kNiceLength or more is taken whole, here: the longest, the
  // cheapest of those as long.
  for (const Candidate& candidate : candidates_) {
    if (candidate.length < kNiceLength) continue;
    if (!long_ || candidate.length > longest_.length ||
        (candidate.length == longest_.length && candidate.base < longest_.base)) {
      longest_ = candidate;
      long_ = true;
    }
  }
  if (long_) return;
  for (const Candidate& candidate : candidates_) {
    const std::uint32_t most = std::min(candidate.length, room - at);
    const std::uint32_t* const lengths =
        candidate.kind == StepKind::OldCopy ? prices.copyLength : prices.newCopyLength;
    for (std::uint32_t length = candidate.least; length <= most; ++length) {
      Relax(at + length, candidate.base + lengths[length], at, candidate.kind, length,
            candidate.target);
    }
  }
}

// The operations of the cheapest parse up to `to`, in order.
void LzParser::Emit(std::uint32_t to, DiffOps& ops) const {
  std::vector<std::uint32_t> path;
  for (std::uint32_t at = to; at != 0; at = steps_[at].from)
    path.push_back(at);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const Step& step = steps_[*it];
    const std::uint64_t position = start_ + step.from;
    switch (step.kind) {
      case StepKind::Literal:
        if (!ops.empty() && ops.back().kind == DiffOp::Kind::Literals) {
          ++ops.back().length;
        } else {
          ops.push_back({DiffOp::Kind::Literals, 0, 1});
        }
        break;
      case StepKind::OldCopy:
        if (!ops.empty() && ops.back().kind == DiffOp::Kind::OldCopy &&
            ops.back().from + ops.back().length == position + step.target) {
          ops.back().length += step.length;
        } else {
          ops.push_back({DiffOp::Kind::OldCopy, position + step.target, step.length});
        }
        break;
      case StepKind::NewCopy:
        ops.push_back({DiffOp::Kind::NewCopy, step.target, step.length});
        break;
    }
  }
}

}  // namespace

bool WriteLzPart(const OldMatcher& matcher, const NewFilePast& past, std::size_t part,
                 std::span<const std::uint8_t> oldFile, std::span<const std::uint8_t> newFile,
                 std::uint64_t begin, std::uint64_t end, PatchWriter& writer,
                 std::uint64_t mostBytes) {
  if (writer.Produced() != begin) throw std::logic_error("WriteLzPart: the writer is elsewhere");
  return LzParser(matcher, past, part, oldFile, newFile, end, writer).Run(mostBytes);
}

}  // namespace ybpack
