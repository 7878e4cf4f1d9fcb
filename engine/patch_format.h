// The patch format: every constant and bit layout of it, in one place for
// the patch decoder and the diff encoder. The models that turn the state
// described here into probabilities are engine/patch_model.h, shared by
// both sides.
//
// A patch rebuilds one new file from one old file. It is an 88-byte header,
// then the coded stream (the instructions, range-coded), then the stored
// stream (new bytes kept as they are). Numbers are little-endian.
//
//   offset 0   "YB" 0x50 0x05  signature (checked)
//   offset 4   TableBits       the bits of the model's hashed tables (below), 10 to 16 (checked)
//   offset 5   SegmentBits     the new file's segments have 2^SegmentBits bytes, 12 to 24 (checked)
//   offset 6   0 0             reserved (checked)
//   offset 8   OldSize         the old file's size, 64-bit
//   offset 16  OldDigest       the old file's content digest (content_digest.h), 16 bytes
//   offset 32  NewSize         the new file's size, 64-bit
//   offset 40  NewDigest       the new file's content digest, 16 bytes
//   offset 56  CodedSize       bytes of the coded part: the segment table, then the
//                              segments' coded streams, 64-bit
//   offset 64  StoredSize      bytes of the stored stream, 64-bit
//   offset 72  PatchDigest     the content digest of the patch's other bytes:
//                              offsets 0 to 71, then 88 to the end
//   offset 88  the coded part, then the stored stream; nothing after them
//
// ---- Segments ----
//
// The new file is cut into segments of 2^SegmentBits bytes (the last one
// shorter; a new file of 0 bytes is one segment of 0), each made by
// instructions of its own, so that they can be decoded at once on several
// threads and made at once by the diff. The coded part starts with the
// segment table: for each segment in order, its coded bytes, its stored
// bytes and its reach (64-bit each, kSegmentEntryBytes an entry); then each
// segment's coded stream in order; the stored stream is the segments'
// stored bytes in order. The table must account for every byte of both,
// and no reach may pass the new file's start (reach <= the segment's
// first position).
//
// A segment's instructions are decoded as the instructions below with a
// model, a range code and a state of their own, from the start: the
// cursor at the segment's first position in the new file (its first
// position in the old file, were they aligned), distance 0, previous
// Start, the recent moves 0, the byte before it 0. Its NewCopy instructions
// reach back within the segment and as far as its reach before it, and its
// End comes when it has made its own size, taken its own stored bytes and
// read its own coded stream. A segment of reach 0 depends on no other; one
// that reaches before its start is decoded once every segment before it
// is (the decoder reads those back from its output).
//
// PatchDigest is checked before anything is decoded: a patch damaged on its
// way (a byte changed, inserted or cut anywhere, its sizes included) is
// refused before a byte of output is written.
//
// ---- Instructions ----
//
// The decoder produces a segment from its start, one instruction at a
// time, until the End instruction; by then it must have produced the
// segment's size, taken every byte of its stored stream and read every byte
// of its coded stream. It keeps:
//
//   produced   new bytes of the segment produced so far;
//   cursor     a position in the old file (starts at the segment's start): every instruction
//              moves it on by the bytes it produces, a Seek moves it;
//   distance   the distance of the last NewCopy within the segment (starts at 0);
//   recent     the alignments (cursor minus position) the cursor had before
//              its last kRecentKept seeks, and the distances of the
//              NewCopy instructions before the last one, newest first
//              (RecentMoves; all 0 at the start);
//   previous   the kind of the previous instruction (PatchState).
//
// The instructions:
//
//   Seek         moves the cursor by D (signed, non-zero) to a place within
//                the old file (0 to OldSize); produces nothing.
//   RepeatSeek   puts the cursor back at recent alignment k (0 to 2): at the
//                position plus it, within the old file; produces nothing.
//   Copy         L bytes of the old file from the cursor, as they are.
//   Diff         L new bytes aligned with the old file from the cursor: each
//                the old byte there plus a difference (modulo 256), coded
//                one byte at a time as "the same" or its difference (the
//                diff byte model). This is the approximate match of binary
//                differencing: where a program's code moved, the new code
//                is the old with the addresses in it changed.
//   Literals     L new bytes, each coded in the context of the byte before
//                it and of its match byte (the literal model).
//   Stored       L bytes taken as they are from the stored stream.
//   NewCopy      L bytes from D bytes back in the new file (1 <= D <=
//                produced + the segment's reach); the bytes may overlap the copy
//                itself, as in LZ77. RepeatCopy: the same with the last NewCopy's D, or
//                with recent distance 0 or 1.
//   End          the last instruction: where the instructions end is
//                coded, not inferred from NewSize, so a NewSize that was
//                changed cannot make the decoder read instructions out of
//                the stream's last bytes.
//
// A Copy or Diff must lie within the old file, and no instruction may
// produce more than the segment's size in all. Each instruction is a path of
// binary decisions in the context of `previous`:
//
//   IsEnd           1: End
//                   0: the others:
//   IsFromOld       1: IsSeek (1: IsRepeatSeek (1: RepeatSeek, k by IsFirstRecentSeek
//                                              (1: 0, 0: IsSecondRecentSeek (1: 1, 0: 2))
//                                           0: Seek),
//                          0: IsCopy (1: Copy, 0: Diff))
//                   0: IsLiterals (1: Literals,
//                                  0: IsStored (1: Stored,
//                                               0: IsRepeat (1: RepeatCopy, 0: NewCopy)))
//
// RepeatCopy's distance: IsFirstRecentDistance (1: the last NewCopy's, 0:
// IsSecondRecentDistance (1: recent 0, 0: recent 1)). Then the numbers an
// instruction needs: for Seek a sign bit (1 for backwards, in the context
// of `previous`) and |D|, for NewCopy D, then L for every kind but Seek
// and RepeatSeek, each kind's L a number model of its own. A seek (either
// kind) makes the alignment it left recent 0, moving the others down one
// (the one taken back leaves its place; the oldest is forgotten); a
// NewCopy or RepeatCopy whose distance is not the last one's does the same
// to the recent distances with the last one. A number n >= 1 is coded
// as its bit width w (1 to 64, as w - 1 through a 6-bit tree), then the
// w - 1 bits below its leading 1, the highest kModelledNumberBits of them
// through a tree of the width's own context and the rest as direct bits.
//
// ---- Probabilities and mixing ----
//
// Every modelled bit is coded with a 12-bit probability of a 1 (1 to 4095).
// A counter holds a probability of a 1 in 16 bits, starting at one half,
// and moves by 1/2^kCounterShift of its distance towards each bit seen; its
// 12-bit probability is its top 12 bits (at least 1). Decisions and numbers
// use one counter each, a literal's bits two (the literal model). The diff
// byte model mixes several counters (logistic mixing): each counter's
// probability p is stretched, st = ln(p / (1 - p)) in units of 1/256
// (Stretch, from a table made by inverting Squash), the mix is the sum of st_i * w_i / 2^16 over
// the inputs with the weights of the selected weight set (a 64-bit sum,
// shifted down arithmetically), clamped to +-2047, and the coded
// probability p = Squash(mix) = 4096 / (1 + e^(-mix/256)), by linear
// interpolation in kSquashPoints, within 1 to 4095. After the bit, each
// weight moves by (st_i * ((bit << 12) - p)) >> shift (32-bit, wrapping),
// and each counter adapts. Weights start at 2^16 / the number of inputs.
//
// ---- The diff byte model ----
//
// Within a Diff instruction, for the byte at old position c (old bytes
// b[j] = old[c + j], 0 outside the old file), the model keeps: h, the flags
// of the last 8 Diff bytes (1 where the byte differed; kept across
// instructions), `last`, the last non-zero difference (kept across
// instructions), `before`, the difference of the byte before within this
// instruction (0 at its start), and the 4-byte fields in flight. A field is
// the 32-bit little-endian value v = b[0..3] at some c, read as an address
// two ways: relative to the position after it (region (c + 4 + v) >>
// kRegionShift, c taken modulo 2^32) and absolute (v >> kRegionShift). For
// each region the model remembers the last change seen of a field pointing
// there: two tables (relative, absolute) of 2^R 32-bit changes (R the
// region table's bits, below), slot = ((address >> kRegionShift) *
// 0x9E3779B1) >> (32 - R),
// all 0 at the start. At each byte a field starts, and the byte is byte k of
// the fields that started k = 0 to 3 bytes before within the instruction;
// for each, the predicted difference r[k] (relative) and a[k] (absolute) is
// byte k of (v + change) minus byte k of v (0 for k beyond the
// instruction's start). When a field's fourth byte is known, its change
// (the new 32-bit value minus v) goes into both its regions' slots.
//
// The flag "differs" of a byte where every r[k] and a[k] is 0 (no field in
// flight predicts a change) mixes two counters, the weight set of its own
// chosen by h: h's own counter (the one below) and the counter of h << 8 |
// b[0] in a table of 2^16 (quiet flags). Elsewhere it mixes kFlagInputs
// counters, the weight set chosen by
// h: h's own counter, and counters of the contexts (b[0] | b[-1] << 8) << 1
// | h & 1, (r[0] | r[1] << 8) << 1 | h & 1, (r[2] | r[3] << 8) << 2 | h & 3,
// and the same two for a[]; each context in its own table of
// 2^F counters at ContextSlot (patch_model.h). A differing byte's
// difference is then tried against the distinct non-zero guesses among
// r[0..3], a[0..3], in that order, kPredictedTries of them at most: a
// decision each ("it is this one"), the counter of the guess's source (0
// to 7) and of bits 1 and 2 of the flags h. Where none is taken, the
// difference is coded as a byte (below) mixing kValueInputs contexts,
// each in its own table of 2^V counters: `last`,
// r[0] | r[1] << 8, r[2] | r[3] << 8 | before << 16, the same two for a[],
// and v >> kRegionShift of the field starting at c.
//
// A byte is coded as 8 bits, most significant first, through a tree (node =
// 1, then node * 2 + bit), the weight set chosen by the node. A context's
// counters for the high 4 bits are a block of 16 in its table at
// NibbleBlock(context, 0), those for the low 4 bits the block at
// NibbleBlock(context, node after the high 4 bits); within a block, the
// node of the half's own tree (1 to 15).
//
// ---- The literal model ----
//
// A literal's 8 bits go most significant first through two trees of
// kLiteralCounters plain counters (node = 1, then node * 2 + bit): the
// coarse tree of the top kLiteralContextBits bits of the byte before it
// and the fine tree of the whole byte before it (0 at the segment's start).
// A bit's 12-bit probability is the mean of the two counters' (rounded
// down); a fine counter still at its start (one half) first takes the
// coarse counter's value, and then both adapt to the bit, the fine one by
// 1/2^kFineLiteralCounterShift of its distance (each sees fewer bits than
// a coarse one). The coarse trees learn fast from few literals, the fine
// ones tell text apart where there are many. Its match byte is the new byte D back after a NewCopy or
// RepeatCopy (D its distance), else the old byte at the cursor (0 beyond
// the old file). While the bits so far are the match byte's, a bit takes
// the counters at (1 + the match byte's bit) * 256 + node; after the first
// that differs, the counters at node (as LZMA's matched literals).
//
// ---- The tables' sizes ----
//
// The hashed tables grow with the new file, so that a small patch needs a
// small model, quick to set up: R = F = V = TableBits. The diff takes TableBits =
// PatchTableBitsFor(the smaller of NewSize and the segments' size): its bit width less
// kTableBitsBelowSize, from kLeastTableBits to kMostChosenTableBits (the decoder takes up to
// kMostTableBits). It is recorded, not derived from NewSize, so that the instructions decode
// the same whatever NewSize says.
//
// ---- Range coding ----
//
// The coded stream is one binary range code (in the manner of LZMA's range
// coder): a 32-bit range and code; a bit with probability p of a 1 splits
// the range at bound = (range >> 12) * p, a 1 taking the lower part. The
// stream starts with a 0 byte and the code's first four bytes; whenever the
// range falls below 2^24 it takes one more byte. A direct bit halves the
// range. The encoder ends the stream with the five bytes that leave nothing
// undecided, so the decoder never reads past CodedSize.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "content_digest.h"
#include "little_endian.h"

namespace updater {

// ---- Header ----

inline constexpr std::size_t kPatchHeaderSize = 88;
inline constexpr std::uint8_t kPatchSignature[4] = {'Y', 'B', 0x50, 0x05};
inline constexpr std::size_t kPatchTableBitsOffset = 4;
inline constexpr std::size_t kPatchSegmentBitsOffset = 5;
inline constexpr std::size_t kPatchReservedOffset = 6;
inline constexpr std::size_t kPatchOldSizeOffset = 8;
inline constexpr std::size_t kPatchOldDigestOffset = 16;
inline constexpr std::size_t kPatchNewSizeOffset = 32;
inline constexpr std::size_t kPatchNewDigestOffset = 40;
inline constexpr std::size_t kPatchCodedSizeOffset = 56;
inline constexpr std::size_t kPatchStoredSizeOffset = 64;
inline constexpr std::size_t kPatchDigestOffset = 72;

struct PatchHeader {
  int tableBits = 0;
  int segmentBits = 0;
  std::uint64_t oldSize = 0;
  ContentDigest oldDigest;
  std::uint64_t newSize = 0;
  ContentDigest newDigest;
  std::uint64_t codedSize = 0;
  std::uint64_t storedSize = 0;
  friend bool operator==(const PatchHeader&, const PatchHeader&) = default;
};

// The header's fields; the signature, the reserved field and PatchDigest are
// not looked at.
inline PatchHeader ParsePatchHeaderFields(const std::uint8_t* header) {
  return {header[kPatchTableBitsOffset],
          header[kPatchSegmentBitsOffset],
          LoadLE64(header + kPatchOldSizeOffset),
          LoadContentDigest(header + kPatchOldDigestOffset),
          LoadLE64(header + kPatchNewSizeOffset),
          LoadContentDigest(header + kPatchNewDigestOffset),
          LoadLE64(header + kPatchCodedSizeOffset),
          LoadLE64(header + kPatchStoredSizeOffset)};
}

inline std::array<std::uint8_t, kPatchHeaderSize> MakePatchHeader(const PatchHeader& fields) {
  std::array<std::uint8_t, kPatchHeaderSize> header{};
  for (std::size_t i = 0; i < 4; ++i)
    header[i] = kPatchSignature[i];
  header[kPatchTableBitsOffset] = static_cast<std::uint8_t>(fields.tableBits);
  header[kPatchSegmentBitsOffset] = static_cast<std::uint8_t>(fields.segmentBits);
  StoreLE64(header.data() + kPatchOldSizeOffset, fields.oldSize);
  StoreContentDigest(header.data() + kPatchOldDigestOffset, fields.oldDigest);
  StoreLE64(header.data() + kPatchNewSizeOffset, fields.newSize);
  StoreContentDigest(header.data() + kPatchNewDigestOffset, fields.newDigest);
  StoreLE64(header.data() + kPatchCodedSizeOffset, fields.codedSize);
  StoreLE64(header.data() + kPatchStoredSizeOffset, fields.storedSize);
  return header;
}

// The digest PatchDigest must hold: of every byte of the patch but its own.
inline ContentDigest PatchDigestOf(std::span<const std::uint8_t> patch) {
  ContentHasher hasher;
  hasher.Update(patch.first(kPatchDigestOffset));
  hasher.Update(patch.subspan(kPatchDigestOffset + kContentDigestBytes));
  return hasher.Finish();
}

// Writes PatchDigest into a whole patch (of kPatchHeaderSize bytes or more).
inline void SealPatch(std::span<std::uint8_t> patch) {
  StoreContentDigest(patch.data() + kPatchDigestOffset, PatchDigestOf(patch));
}

// ---- Segments ----

inline constexpr int kLeastSegmentBits = 12;
inline constexpr int kMostSegmentBits = 24;
inline constexpr std::size_t kSegmentEntryBytes = 24;

inline constexpr bool IsPatchSegmentBits(int bits) {
  return bits >= kLeastSegmentBits && bits <= kMostSegmentBits;
}

// The segments of a new file of `newSize` bytes (1 for an empty one).
inline std::uint64_t PatchSegmentCount(std::uint64_t newSize, int segmentBits) {
  return newSize == 0 ? 1 : ((newSize - 1) >> segmentBits) + 1;
}

// ---- Instructions ----

// How far back a NewCopy may reach: the decoder keeps this much of the new
// file. A power of two.
inline constexpr std::uint64_t kNewWindow = std::uint64_t{8} << 20;

// Whether literals after a copy `distance` back, `produced` bytes into the
// segment, take the new file's bytes that far back for their match bytes:
// where those lie within the segment and kNewWindow (which every decoder
// holds in memory).
inline bool LiteralsMatchNew(std::uint64_t distance, std::uint64_t produced) {
  return distance <= produced && distance <= kNewWindow;
}

// The alignments (cursor minus position in the new file, modulo 2^64) the
// cursor had before its last seeks, and the distances of the NewCopy
// instructions before the last one, newest first: a seek or a NewCopy may
// name one of them instead of coding its number.
inline constexpr int kRecentKept = 3;
struct RecentMoves {
  std::uint64_t alignments[kRecentKept] = {};
  std::uint64_t distances[kRecentKept] = {};

  // `kept[which]` (which < kRecentKept, or kRecentKept for `taken`, a new
  // one) becomes the current value, and `current` the newest kept; the
  // rest keep their order.
  static std::uint64_t Take(std::uint64_t (&kept)[kRecentKept], int which, std::uint64_t taken,
                            std::uint64_t current) {
    if (which < kRecentKept) taken = kept[which];
    for (int i = std::min(which, kRecentKept - 1); i > 0; --i)
      kept[i] = kept[i - 1];
    kept[0] = current;
    return taken;
  }
};

// The kind of the previous instruction, the context of the next one's
// decisions.
enum class PatchState : std::uint8_t { Start, Seek, Copy, Diff, Literals, Stored, NewCopy };
inline constexpr std::size_t kPatchStates = 7;

inline constexpr int kModelledNumberBits = 4;
inline constexpr int kNumberWidthBits = 6;  // widths 1 to 64, as w - 1

// ---- Probabilities and mixing ----

inline constexpr int kProbabilityBits = 12;
inline constexpr int kCounterShift = 4;
inline constexpr int kStretchLimit = 2047;
// Squash at -2048, -1920, ..., 2048: 4096 / (1 + e^(-x/256)), rounded, within 1 to 4095.
inline constexpr std::int16_t kSquashPoints[33] = {
    1,    2,    4,    6,    10,   17,   27,   45,   74,   120,  194,
    311,  488,  747,  1102, 1546, 2048, 2550, 2994, 3349, 3608, 3785,
    3902, 3976, 4022, 4051, 4069, 4079, 4086, 4090, 4092, 4094, 4095};
inline constexpr int kWeightBits = 16;  // weights are fixed-point numbers with 16 fraction bits

// ---- The diff byte model ----

inline constexpr int kRegionShift = 12;
inline constexpr int kFlagInputs = 6;
inline constexpr int kFlagWeightSets = 256;
inline constexpr int kFlagMixShift = 11;
inline constexpr int kValueInputs = 6;
inline constexpr int kValueWeightSets = 256;
inline constexpr int kValueMixShift = 9;
inline constexpr int kPredictedTries = 3;

// ---- The literal model ----

inline constexpr int kLiteralContextBits = 3;
inline constexpr int kLiteralContexts = 1 << kLiteralContextBits;
inline constexpr int kFineLiteralContexts = 256;
inline constexpr int kFineLiteralCounterShift = 3;
inline constexpr int kLiteralCounters = 0x300;

// ---- The tables' sizes ----

inline constexpr int kTableBitsBelowSize = 3;
inline constexpr int kLeastTableBits = 10;
inline constexpr int kMostTableBits = 16;

inline constexpr bool IsPatchTableBits(int bits) {
  return bits >= kLeastTableBits && bits <= kMostTableBits;
}

// The most the diff takes. Tables of 2^16 made programs' patches 0.5 to
// 2.5 % smaller than those of 2^14, but at 11 tables of 2^16 counters and
// two of 2^16 changes (2 MiB) the model no longer fits a core's nearer
// caches, and decoding took 4 to 13 % longer: more than the smaller patch
// saves of its download at 10 MB/s, on every pair the benchmark measures.
inline constexpr int kMostChosenTableBits = 14;

inline int PatchTableBitsFor(std::uint64_t newSize) {
  return std::clamp(static_cast<int>(std::bit_width(newSize)) - kTableBitsBelowSize,
                    kLeastTableBits, kMostChosenTableBits);
}

// ---- Range coding ----

inline constexpr std::uint32_t kRangeTop = 1u << 24;
inline constexpr std::size_t kRangeCodeStartBytes = 5;

}  // namespace updater
