// The models of a patch's coded stream (patch_format.h): what probability
// each coded bit has, from what came before. Shared by the decoder and the
// diff's writer, so that both make the same predictions by construction:
// each function takes a Coder with
//
//   unsigned Bit(unsigned probabilityOfOne, unsigned bit);   // 12-bit probability
//   unsigned DirectBit(unsigned bit);
//
// The encoder codes the bit given and returns it; the decoder ignores the
// bit given and returns the one it decodes. The values the functions take
// (a number, a byte) are what the encoder codes; the decoder passes 0 and
// uses what they return.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "patch_format.h"

namespace updater {

// ---- Probabilities and mixing ----

// The probability of a 1, in 16 bits.
using Counter = std::uint16_t;
inline constexpr Counter kCounterStart = 0x8000;

inline unsigned CodedProbability(Counter counter) {
  const unsigned probability = counter >> (16 - kProbabilityBits);
  return probability != 0 ? probability : 1;
}

template <int Shift = kCounterShift>
inline void Adapt(Counter& counter, unsigned bit) {
  if (bit) {
    counter = static_cast<Counter>(counter + ((0x10000u - counter) >> Shift));
  } else {
    counter = static_cast<Counter>(counter - (counter >> Shift));
  }
}

// 4096 / (1 + e^(-x/256)) for x within +-2047, by interpolation.
inline int Squash(int x) {
  if (x > kStretchLimit) x = kStretchLimit;
  if (x < -kStretchLimit) x = -kStretchLimit;
  const int step = x & 127;
  const int at = (x >> 7) + 16;
  return (kSquashPoints[at] * (128 - step) + kSquashPoints[at + 1] * step + 64) >> 7;
}

template <class Coder>
[[gnu::always_inline]] inline unsigned CodeDecision(Coder& coder, Counter& counter, unsigned bit) {
  bit = coder.Bit(CodedProbability(counter), bit);
  Adapt(counter, bit);
  return bit;
}

// `bits` bits of `value` through a tree of counters (index 1 is its root),
// most significant first.
template <class Coder>
unsigned CodeTree(Coder& coder, Counter* tree, int bits, unsigned value) {
  unsigned node = 1;
  for (int i = bits - 1; i >= 0; --i)
    node = node << 1 | CodeDecision(coder, tree[node], (value >> i) & 1);
  return node - (1u << bits);
}

// The counters of one kind of number: its widths' tree, and for each width
// the tree of the bits below the leading 1 that are modelled.
struct NumberModel {
  Counter widths[1 << kNumberWidthBits];
  Counter lowBits[64][1 << kModelledNumberBits];
};

// A number of 1 or more (patch_format.h, "Instructions").
template <class Coder>
std::uint64_t CodeNumber(Coder& coder, NumberModel& model, std::uint64_t value) {
  const int belowLeading = static_cast<int>(CodeTree(
      coder, model.widths, kNumberWidthBits, static_cast<unsigned>(std::bit_width(value | 1) - 1)));
  const int modelled = std::min(belowLeading, kModelledNumberBits);
  Counter* const lowBits = model.lowBits[belowLeading];
  std::uint64_t number = 1;
  for (int i = belowLeading - 1; i >= belowLeading - modelled; --i) {
    // number < 2^kModelledNumberBits here: the node of the low bits' tree.
    const unsigned bit =
        CodeDecision(coder, lowBits[number], static_cast<unsigned>(value >> i) & 1);
    number = number << 1 | bit;
  }
  for (int i = belowLeading - modelled - 1; i >= 0; --i)
    number = number << 1 | coder.DirectBit(static_cast<unsigned>(value >> i) & 1);
  return number;
}

// Stretch and Squash as tables, looked up at each mixed bit instead of
// computed: the stretch of each 12-bit probability (the inverse of Squash:
// the least x whose squash reaches it), and the coded probability of each
// mix from -kStretchLimit to kStretchLimit (Squash, within 1 to 4095).
struct MixTables {
  MixTables() {
    int probability = 0;
    for (int x = -kStretchLimit; x <= kStretchLimit; ++x) {
      const int squashed = Squash(x);
      squash[x + kStretchLimit] =
          static_cast<std::int16_t>(std::clamp(squashed, 1, (1 << kProbabilityBits) - 1));
      for (; probability <= squashed; ++probability)
        stretch[probability] = static_cast<std::int16_t>(x);
    }
    for (; probability < (1 << kProbabilityBits); ++probability)
      stretch[probability] = kStretchLimit;
  }
  std::int16_t stretch[1 << kProbabilityBits];
  std::int16_t squash[2 * kStretchLimit + 1];
};

// One bit from the mix of N counters under one weight set; the weights and
// the counters learn from it.
template <int N, class Coder>
[[gnu::always_inline]] inline unsigned CodeMixed(Coder& coder, const MixTables& mix,
                                                 Counter* const (&counters)[N],
                                                 std::int32_t* weights, int shift, unsigned bit) {
  int inputs[N];
  std::int64_t dot = 0;
  for (int i = 0; i < N; ++i) {
    // The counter's top bits straight: the stretch of 0 is that of 1.
    inputs[i] = mix.stretch[*counters[i] >> (16 - kProbabilityBits)];
    dot += std::int64_t{inputs[i]} * weights[i];
  }
  dot >>= kWeightBits;
  const int mixed = static_cast<int>(std::clamp<std::int64_t>(dot, -kStretchLimit, kStretchLimit));
  const int probability = mix.squash[mixed + kStretchLimit];
  bit = coder.Bit(static_cast<unsigned>(probability), bit);
  // Learnt with the bit a constant: one branch for every counter's Adapt.
  const auto learn = [&](unsigned learnt) {
    const int error = (static_cast<int>(learnt) << kProbabilityBits) - probability;
    for (int i = 0; i < N; ++i) {
      weights[i] =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(weights[i]) +
                                    static_cast<std::uint32_t>((inputs[i] * error) >> shift));
      Adapt(*counters[i], learnt);
    }
  };
  if (bit) {
    learn(1);
  } else {
    learn(0);
  }
  return bit;
}

// A context's slot in a table of 2^bits counters.
inline std::size_t ContextSlot(std::uint32_t context, int bits) {
  std::uint32_t hash = (context + 1) * 0x9E3779B1u;
  hash ^= hash >> 15;
  hash *= 0x2C1B3C6Du;
  hash ^= hash >> 13;
  return hash >> (32 - bits);
}

// A byte's 8 bits go through a tree in two halves of 4 bits: each context
// gives a block of 16 counters for the high half, and another, chosen with
// the high half, for the low half (nodes 1 to 15 within each block), so a
// byte touches two places of each table.
inline std::size_t NibbleBlock(std::uint32_t context, unsigned highHalf, int bits) {
  return ContextSlot(context * 17 + highHalf, bits) & ~std::size_t{15};
}

// Inputs read by the node straight from a table of their own.
struct NoDirectInputs {
  static constexpr int kCount = 0;
  void Fill(Counter** /*inputs*/, unsigned /*node*/) const {}
};

// The 8 bits of `byte` through the mix of N contexts' nibble blocks (in
// tables of 2^bits counters) and the direct inputs; the weight set is
// chosen by the node.
template <int N, class Coder, class DirectInputs>
unsigned CodeMixedByte(Coder& coder, const MixTables& mix, Counter* const* tables,
                       const std::uint32_t (&contexts)[N], int bits, DirectInputs direct,
                       std::int32_t (*weights)[N + DirectInputs::kCount], int shift,
                       unsigned byte) {
  constexpr int kInputs = N + DirectInputs::kCount;
  unsigned node = 1;
  for (unsigned half = 0; half < 2; ++half) {
    std::size_t blocks[N];
    for (int j = 0; j < N; ++j)
      blocks[j] = NibbleBlock(contexts[j], half == 0 ? 0 : node, bits);
    unsigned within = 1;
    for (int i = 0; i < 4; ++i) {
      Counter* counters[kInputs];
      for (int j = 0; j < N; ++j)
        counters[j] = &tables[j][blocks[j] + within];
      direct.Fill(counters + N, node);
      const unsigned bit = CodeMixed<kInputs>(coder, mix, counters, weights[node], shift,
                                              (byte >> (7 - 4 * half - i)) & 1);
      within = within << 1 | bit;
      node = node << 1 | bit;
    }
  }
  return node & 0xFF;
}

// ---- The model's state ----

enum class Decision : std::uint8_t {
  IsEnd,
  IsFromOld,
  IsSeek,
  IsCopy,
  IsLiterals,
  IsStored,
  IsRepeat,
  SeekSign,
  IsRepeatSeek,
  IsFirstRecentSeek,
  IsSecondRecentSeek,
  IsFirstRecentDistance,
  IsSecondRecentDistance
};
inline constexpr std::size_t kDecisions = 13;

enum class NumberKind : std::uint8_t {
  SeekDistance,
  CopyLength,
  DiffLength,
  LiteralsLength,
  StoredLength,
  NewCopyLength,
  NewDistance
};
inline constexpr std::size_t kNumberKinds = 7;

// Every counter and weight of a patch's coded stream, and what the diff
// byte model remembers across instructions: the tables of fixed size here,
// the hashed tables (sized by the new file: patch_format.h, "The tables'
// sizes") beside them. About 2.4 MiB for a new file of 512 KiB or more,
// some 600 KiB for a small one. Made on the heap (it is large).
class PatchModel {
 public:
  // For a patch's TableBits (IsPatchTableBits). Raises std::bad_alloc when
  // the tables cannot be had.
  explicit PatchModel(int tableBits)
      : regionBits(tableBits),
        flagBits(tableBits),
        valueBits(tableBits),
        counters_(std::make_unique_for_overwrite<Counter[]>(HashedCounters())),
        changes_(std::make_unique_for_overwrite<std::uint32_t[]>(std::size_t{2} << regionBits)) {
    Counter* next = counters_.get();
    const auto take = [&next](int bits) {
      Counter* const table = next;
      next += std::size_t{1} << bits;
      return table;
    };
    for (Counter*& table : flagContexts)
      table = take(flagBits);
    for (Counter*& table : valueContexts)
      table = take(valueBits);
    relativeChanges = changes_.get();
    absoluteChanges = changes_.get() + (std::size_t{1} << regionBits);
    Reset();
  }

  // Back to the start of a segment. The diff byte model's tables are set
  // up by the segment's first Diff (PrepareDiff): a segment without one
  // never touches their memory.
  void Reset() {
    FillCounters(decisions, sizeof decisions);
    FillCounters(numbers, sizeof numbers);
    FillCounters(literals, sizeof literals);
    FillCounters(fineLiterals, sizeof fineLiterals);
    flags = 0;
    lastDifference = 0;
    diffPrepared_ = false;
  }

  void PrepareDiff() {
    if (diffPrepared_) return;
    std::fill(counters_.get(), counters_.get() + HashedCounters(), kCounterStart);
    std::fill(changes_.get(), changes_.get() + (std::size_t{2} << regionBits), 0u);
    FillCounters(flagHistory, sizeof flagHistory);
    FillCounters(quietFlags, sizeof quietFlags);
    FillCounters(predictedHits, sizeof predictedHits);
    FillWeights(&flagWeights[0][0], kFlagWeightSets, kFlagInputs);
    FillWeights(&quietWeights[0][0], kFlagWeightSets, 2);
    FillWeights(&valueWeights[0][0], kValueWeightSets, kValueInputs);
    diffPrepared_ = true;
  }
  // A copy of the model as it is: where the diff codes a stretch two ways
  // from the same state and keeps the smaller.
  PatchModel(const PatchModel& other) : PatchModel(other.regionBits) { CopyStateOf(other); }
  PatchModel& operator=(const PatchModel&) = delete;

  // The memory of the hashed tables, for a new file of any size at most.
  static constexpr std::size_t kMostTableBytes =
      ((std::size_t{kFlagInputs - 1} << kMostTableBits) +
       (std::size_t{kValueInputs} << kMostTableBits)) *
          sizeof(Counter) +
      (std::size_t{2} << kMostTableBits) * sizeof(std::uint32_t);

  Counter& DecisionCounter(Decision decision, PatchState previous) {
    return decisions[static_cast<int>(decision)][static_cast<int>(previous)];
  }
  NumberModel& Number(NumberKind kind) { return numbers[static_cast<int>(kind)]; }

  const int regionBits, flagBits, valueBits;
  Counter* flagContexts[kFlagInputs - 1];
  Counter* valueContexts[kValueInputs];
  std::uint32_t* relativeChanges;
  std::uint32_t* absoluteChanges;

  Counter decisions[kDecisions][kPatchStates];
  NumberModel numbers[kNumberKinds];
  Counter flagHistory[256];
  Counter quietFlags[256 * 256];
  Counter predictedHits[8][16];
  std::int32_t quietWeights[kFlagWeightSets][2];
  std::int32_t flagWeights[kFlagWeightSets][kFlagInputs];
  std::int32_t valueWeights[kValueWeightSets][kValueInputs];
  std::uint32_t flags = 0;
  std::uint8_t lastDifference = 0;
  Counter literals[kLiteralContexts][kLiteralCounters];
  Counter fineLiterals[kFineLiteralContexts][kLiteralCounters];
  const MixTables mix;

 private:
  std::size_t HashedCounters() const {
    return (std::size_t{kFlagInputs - 1} << flagBits) + (std::size_t{kValueInputs} << valueBits);
  }
  static void FillCounters(void* counters, std::size_t bytes) {
    auto* const first = static_cast<Counter*>(counters);
    std::fill(first, first + bytes / sizeof(Counter), kCounterStart);
  }
  static void FillWeights(std::int32_t* weights, int sets, int inputs) {
    std::fill(weights, weights + sets * inputs, (std::int32_t{1} << kWeightBits) / inputs);
  }
  template <class Array>
  static void CopyArray(Array& to, const Array& from) {
    std::memcpy(&to, &from, sizeof to);
  }
  // Everything but the tables' places, which are this model's own (the
  // hashed tables are set up by PrepareDiff: copied only when they are).
  void CopyStateOf(const PatchModel& other) {
    CopyArray(decisions, other.decisions);
    CopyArray(numbers, other.numbers);
    CopyArray(literals, other.literals);
    CopyArray(fineLiterals, other.fineLiterals);
    flags = other.flags;
    lastDifference = other.lastDifference;
    diffPrepared_ = other.diffPrepared_;
    if (!diffPrepared_) return;
    std::copy(other.counters_.get(), other.counters_.get() + HashedCounters(), counters_.get());
    std::copy(other.changes_.get(), other.changes_.get() + (std::size_t{2} << regionBits),
              changes_.get());
    CopyArray(flagHistory, other.flagHistory);
    CopyArray(quietFlags, other.quietFlags);
    CopyArray(predictedHits, other.predictedHits);
    CopyArray(quietWeights, other.quietWeights);
    CopyArray(flagWeights, other.flagWeights);
    CopyArray(valueWeights, other.valueWeights);
  }

  std::unique_ptr<Counter[]> counters_;
  std::unique_ptr<std::uint32_t[]> changes_;
  bool diffPrepared_ = false;
};

// ---- The diff byte model ----

// What the diff byte model keeps within one Diff instruction.
class DiffRun {
 public:
  // The byte at old position `cursor`, whose bytes from 2 before to 3 after
  // are at old[-2] to old[3] (0 outside the old file), coded against its
  // difference from newByte; returns the new byte.
  template <class Coder>
  std::uint8_t Code(Coder& coder, PatchModel& model, const std::uint8_t* old, std::uint64_t cursor,
                    std::uint8_t newByte);

 private:
  // A field in flight, with the differences its guesses predict for each
  // of its 4 bytes (byte k of the guess less byte k of the value, packed
  // as the bytes of a word): worked out once, as the field starts.
  struct Field {
    std::uint32_t value = 0;
    std::uint32_t relativeSlot = 0, absoluteSlot = 0;
    std::uint32_t relative = 0, absolute = 0;
  };

  static std::uint32_t RegionSlot(std::uint32_t address, int bits) {
    return ((address >> kRegionShift) * 0x9E3779B1u) >> (32 - bits);
  }
  // Each byte of `minuend` less the same byte of `subtrahend`, modulo 256.
  static std::uint32_t ByteDifferences(std::uint32_t minuend, std::uint32_t subtrahend) {
    constexpr std::uint32_t kHigh = 0x80808080u;
    return ((minuend | kHigh) - (subtrahend & ~kHigh)) ^ ((minuend ^ ~subtrahend) & kHigh);
  }

  // The fields that started 1, 2 and 3 bytes back, in fixed places (moved
  // along at each byte) so that they can stay in registers; a field before
  // the instruction's start predicts no change.
  Field back1_, back2_, back3_;
  std::uint32_t recentNew_ = 0;
  std::uint64_t coded_ = 0;
  std::uint8_t previousDifference_ = 0;
};

// The flag "differs" of a byte that no field in flight predicts to change:
// the mix of two counters.
template <class Coder>
unsigned CodeQuietFlag(Coder& coder, PatchModel& model, const std::uint8_t* old,
                       std::uint32_t history, unsigned bit) {
  Counter* const quiet[2] = {&model.flagHistory[history], &model.quietFlags[history << 8 | old[0]]};
  return CodeMixed(coder, model.mix, quiet, model.quietWeights[history], kFlagMixShift, bit);
}

// The flag "differs" of a byte where a field in flight predicts a change:
// the mix of its contexts.
template <class Coder>
unsigned CodeDiffFlag(Coder& coder, PatchModel& model, const std::uint8_t* old,
                      const std::uint8_t (&relative)[4], const std::uint8_t (&absolute)[4],
                      std::uint32_t history, unsigned bit) {
  const std::uint32_t flagContexts[kFlagInputs - 1] = {
      (old[0] | old[-1] << 8) << 1 | (history & 1),
      (relative[0] | relative[1] << 8) << 1 | (history & 1),
      (relative[2] | relative[3] << 8) << 2 | (history & 3),
      (absolute[0] | absolute[1] << 8) << 1 | (history & 1),
      (absolute[2] | absolute[3] << 8) << 2 | (history & 3),
  };
  Counter* flagCounters[kFlagInputs];
  flagCounters[0] = &model.flagHistory[history];
  for (int i = 0; i < kFlagInputs - 1; ++i)
    flagCounters[i + 1] = &model.flagContexts[i][ContextSlot(flagContexts[i], model.flagBits)];
  return CodeMixed(coder, model.mix, flagCounters, model.flagWeights[history], kFlagMixShift, bit);
}

template <class Coder>
std::uint8_t DiffRun::Code(Coder& coder, PatchModel& model, const std::uint8_t* old,
                           std::uint64_t cursor, std::uint8_t newByte) {
  // The field that starts here, and each field's guess at this byte: byte
  // k of the field that started k bytes back.
  Field started;
  started.value = LoadLE32(old);
  started.relativeSlot =
      RegionSlot(static_cast<std::uint32_t>(cursor) + 4 + started.value, model.regionBits);
  started.absoluteSlot = RegionSlot(started.value, model.regionBits);
  started.relative =
      ByteDifferences(started.value + model.relativeChanges[started.relativeSlot], started.value);
  started.absolute =
      ByteDifferences(started.value + model.absoluteChanges[started.absoluteSlot], started.value);
  const std::uint32_t relativeWord = (started.relative & 0xFFu) | (back1_.relative & 0xFF00u) |
                                     (back2_.relative & 0xFF0000u) |
                                     (back3_.relative & 0xFF000000u);
  const std::uint32_t absoluteWord = (started.absolute & 0xFFu) | (back1_.absolute & 0xFF00u) |
                                     (back2_.absolute & 0xFF0000u) |
                                     (back3_.absolute & 0xFF000000u);
  std::uint8_t relative[4], absolute[4];
  for (int k = 0; k < 4; ++k) {
    relative[k] = static_cast<std::uint8_t>(relativeWord >> 8 * k);
    absolute[k] = static_cast<std::uint8_t>(absoluteWord >> 8 * k);
  }

  // Where no field in flight predicts a change, the flag mixes two counters
  // (of h, and of h and the old byte): most aligned bytes of a file that is
  // not a program, and many of a program's, are decoded without the mix of
  // six.
  const std::uint32_t history = model.flags & 0xFF;
  const unsigned differs =
      (relativeWord | absoluteWord) == 0
          ? CodeQuietFlag(coder, model, old, history, newByte != old[0] ? 1 : 0)
          : CodeDiffFlag(coder, model, old, relative, absolute, history, newByte != old[0] ? 1 : 0);
  model.flags = model.flags << 1 | differs;

  std::uint8_t difference = 0;
  // A differing byte is first tried against the differences the fields in
  // flight predict (the distinct ones, at most kPredictedTries): where code
  // moved, one of them is most often right, and a flag is quicker and
  // cheaper than the byte.
  bool guessed = false;
  if (differs) {
    const std::uint64_t guesses = relativeWord | std::uint64_t{absoluteWord} << 32;
    const auto target = static_cast<std::uint8_t>(newByte - old[0]);
    int tries = 0;
    std::uint8_t triedValues[kPredictedTries] = {};
    for (int source = 0; source < 8 && tries < kPredictedTries && !guessed; ++source) {
      const auto guess = static_cast<std::uint8_t>(guesses >> 8 * source);
      if (guess == 0 || std::find(triedValues, triedValues + tries, guess) != triedValues + tries) {
        continue;
      }
      triedValues[tries++] = guess;
      Counter& counter = model.predictedHits[source][model.flags >> 1 & 15];
      if (CodeDecision(coder, counter, target == guess ? 1u : 0u)) {
        difference = guess;
        guessed = true;
      }
    }
  }
  if (differs && !guessed) {
    const std::uint32_t valueContexts[kValueInputs] = {
        model.lastDifference,
        relativeWord & 0xFFFFu,
        relativeWord >> 16 | std::uint32_t{previousDifference_} << 16,
        absoluteWord & 0xFFFFu,
        absoluteWord >> 16 | std::uint32_t{previousDifference_} << 16,
        started.value >> kRegionShift,
    };
    Counter* const tables[kValueInputs] = {model.valueContexts[0], model.valueContexts[1],
                                           model.valueContexts[2], model.valueContexts[3],
                                           model.valueContexts[4], model.valueContexts[5]};
    const unsigned node = CodeMixedByte(coder, model.mix, tables, valueContexts, model.valueBits,
                                        NoDirectInputs{}, model.valueWeights, kValueMixShift,
                                        static_cast<std::uint8_t>(newByte - old[0]));
    difference = static_cast<std::uint8_t>(node);
  }
  if (differs) model.lastDifference = difference;
  const auto byte = static_cast<std::uint8_t>(old[0] + difference);

  // The field that started 3 bytes back is complete: remember its change.
  recentNew_ = recentNew_ >> 8 | std::uint32_t{byte} << 24;
  if (coded_ >= 3) {
    const std::uint32_t change = recentNew_ - back3_.value;
    model.relativeChanges[back3_.relativeSlot] = change;
    model.absoluteChanges[back3_.absoluteSlot] = change;
  }
  back3_ = back2_;
  back2_ = back1_;
  back1_ = started;
  previousDifference_ = difference;
  ++coded_;
  return byte;
}

// ---- The literal model ----

// The two trees a literal after `before` is coded through.
template <class Tree>
struct LiteralTrees {
  Tree* coarse;
  Tree* fine;
};
template <class Model>
inline auto LiteralTreesFor(Model& model, std::uint8_t before) {
  // Named, not deduced: not every compiler deduces an aggregate's arguments.
  using Tree = std::remove_pointer_t<decltype(+model.literals[0])>;
  return LiteralTrees<Tree>{model.literals[before >> (8 - kLiteralContextBits)],
                            model.fineLiterals[before]};
}

// A fine counter not yet used starts from the coarse one's value.
inline Counter FineOrCoarse(Counter fine, Counter coarse) {
  return fine != kCounterStart ? fine : coarse;
}
// A literal bit's probability: the mean of its two counters'.
inline unsigned LiteralBitProbability(Counter coarse, Counter fine) {
  return (CodedProbability(coarse) + CodedProbability(fine)) >> 1;
}

template <class Coder>
[[gnu::always_inline]] inline unsigned CodeLiteralBit(Coder& coder, Counter& coarse, Counter& fine,
                                                      unsigned bit) {
  fine = FineOrCoarse(fine, coarse);
  bit = coder.Bit(LiteralBitProbability(coarse, fine), bit);
  Adapt(coarse, bit);
  Adapt<kFineLiteralCounterShift>(fine, bit);
  return bit;
}

// A literal (patch_format.h, "The literal model"): its 8 bits through the
// coarse and the fine tree of the byte before it, each bit also in the
// context of the match byte's bit while the bits so far agree with it.
// Returns the byte.
template <class Coder>
std::uint8_t CodeLiteral(Coder& coder, PatchModel& model, std::uint8_t before,
                         std::uint8_t matchByte, std::uint8_t byte) {
  const LiteralTrees<Counter> trees = LiteralTreesFor(model, before);
  unsigned node = 1;
  int i = 7;
  // While the bits so far are the match byte's; then the plain trees.
  while (i >= 0) {
    const unsigned matchBit = (matchByte >> i) & 1;
    const unsigned slot = (1 + matchBit) << 8 | node;
    const unsigned bit =
        CodeLiteralBit(coder, trees.coarse[slot], trees.fine[slot], (byte >> i) & 1u);
    node = node << 1 | bit;
    --i;
    if (bit != matchBit) break;
  }
  for (; i >= 0; --i)
    node =
        node << 1 | CodeLiteralBit(coder, trees.coarse[node], trees.fine[node], (byte >> i) & 1u);
  return static_cast<std::uint8_t>(node);
}

}  // namespace updater
