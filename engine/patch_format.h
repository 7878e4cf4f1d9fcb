// The patch format: every constant and bit layout of it, in one place for
// the patch decoder and the diff encoder.
//
// A patch rebuilds one new file from one old file. It is a 72-byte header,
// then the coded stream (the instructions, range-coded), then the stored
// stream (new bytes kept as they are). Numbers are little-endian.
//
//   offset 0   "YB" 0x50 0x01  signature (checked)
//   offset 4   0               reserved (checked)
//   offset 8   OldSize         the old file's size, 64-bit
//   offset 16  OldDigest       the old file's content digest (content_digest.h), 16 bytes
//   offset 32  NewSize         the new file's size, 64-bit
//   offset 40  NewDigest       the new file's content digest, 16 bytes
//   offset 56  CodedSize       bytes of the coded stream, 64-bit
//   offset 64  StoredSize      bytes of the stored stream, 64-bit
//   offset 72  the coded stream, then the stored stream; nothing after them
//
// ---- Instructions ----
//
// The decoder produces the new file from its start, one instruction at a
// time, until NewSize bytes are produced. It keeps:
//
//   produced   new bytes produced so far;
//   cursor     the old file's position aligned with the next new byte: every
//              instruction moves it on by the bytes it produces, and a copy
//              from the old file sets it to just after the bytes copied
//              (starts at 0);
//   distance   the distance of the last copy from the new file (starts at 0);
//   previous   the kind of the previous instruction (the State below);
//   literals   literals since the last copy from the old file.
//
// The instructions:
//
//   Literal      one new byte. While `aligned` (the last copy came from the
//                old file and fewer than kDeltaLiteralSpan literals followed
//                it) it is coded as its difference from the old byte at the
//                cursor (new - old, modulo 256; the old byte is 0 past the
//                old file's end), as a changed address or count is where
//                old and new differ inside a longer match. Otherwise it is
//                coded in the context of the byte before it.
//   CursorCopy   L bytes of the old file from the cursor.
//   OldCopy      L bytes of the old file from cursor + D (D a signed, non-zero
//                number: the old file's position relative to the cursor).
//   NewCopy      L bytes from D bytes back in the new file (1 <= D <=
//                kNewWindow); the bytes may overlap the copy itself, as in
//                LZ77. RepeatCopy: the same with the last NewCopy's D.
//   StoredRun    L bytes taken as they are from the stored stream.
//
// Each instruction is coded as a path of binary decisions, in the context of
// `previous`:
//
//   IsCopy            0: Literal
//   IsOldCopy         1: IsCursorCopy (1: CursorCopy, 0: OldCopy)
//                     0: IsStoredRun (1: StoredRun, 0: IsRepeatCopy
//                                     (1: RepeatCopy, 0: NewCopy))
//
// then the numbers it needs: L (>= 1, LengthOf<kind>), D for OldCopy (a sign
// bit, 1 for negative, then |D| as an OldDelta number) and for NewCopy
// (NewDistance). A number n >= 1 is coded as its bit width w (1 to 64, as
// w - 1 through a 6-bit tree), then the w - 1 bits below its leading 1, the
// highest kModelledNumberBits of them through a tree of the width's own
// context and the rest as direct bits (each half as likely).
//
// A literal's 8 bits go through a tree (most significant bit first): the
// plain literals' tree chosen by the byte before (0 at the start), the
// difference literals' by min(literals, kDeltaContexts - 1).
//
// ---- Range coding ----
//
// The coded stream is one binary range code (in the manner of LZMA's range
// coder): a 32-bit range and code, probabilities of 0 in 11 bits that move
// by 1/32 of their distance towards each bit seen. The stream starts with a
// 0 byte and the code's first four bytes; whenever the range falls below
// 2^24 it takes one more byte. The encoder ends it with the five bytes that
// leave nothing undecided, so the decoder never reads past CodedSize.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "content_digest.h"

namespace updater {

// ---- Header ----

inline constexpr std::size_t kPatchHeaderSize = 72;
inline constexpr std::uint8_t kPatchSignature[4] = {'Y', 'B', 0x50, 0x01};
inline constexpr std::size_t kPatchReservedOffset = 4;
inline constexpr std::size_t kPatchOldSizeOffset = 8;
inline constexpr std::size_t kPatchOldDigestOffset = 16;
inline constexpr std::size_t kPatchNewSizeOffset = 32;
inline constexpr std::size_t kPatchNewDigestOffset = 40;
inline constexpr std::size_t kPatchCodedSizeOffset = 56;
inline constexpr std::size_t kPatchStoredSizeOffset = 64;

struct PatchHeader {
  std::uint64_t oldSize = 0;
  ContentDigest oldDigest;
  std::uint64_t newSize = 0;
  ContentDigest newDigest;
  std::uint64_t codedSize = 0;
  std::uint64_t storedSize = 0;
  friend bool operator==(const PatchHeader&, const PatchHeader&) = default;
};

inline std::uint64_t LoadLE64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i)
    value = value << 8 | bytes[i];
  return value;
}

inline void StoreLE64(std::uint8_t* bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The header's fields; the signature and the reserved field are not looked at.
inline PatchHeader ParsePatchHeaderFields(const std::uint8_t* header) {
  return {
      LoadLE64(header + kPatchOldSizeOffset),   LoadContentDigest(header + kPatchOldDigestOffset),
      LoadLE64(header + kPatchNewSizeOffset),   LoadContentDigest(header + kPatchNewDigestOffset),
      LoadLE64(header + kPatchCodedSizeOffset), LoadLE64(header + kPatchStoredSizeOffset)};
}

inline std::array<std::uint8_t, kPatchHeaderSize> MakePatchHeader(const PatchHeader& fields) {
  std::array<std::uint8_t, kPatchHeaderSize> header{};
  for (std::size_t i = 0; i < 4; ++i)
    header[i] = kPatchSignature[i];
  StoreLE64(header.data() + kPatchOldSizeOffset, fields.oldSize);
  StoreContentDigest(header.data() + kPatchOldDigestOffset, fields.oldDigest);
  StoreLE64(header.data() + kPatchNewSizeOffset, fields.newSize);
  StoreContentDigest(header.data() + kPatchNewDigestOffset, fields.newDigest);
  StoreLE64(header.data() + kPatchCodedSizeOffset, fields.codedSize);
  StoreLE64(header.data() + kPatchStoredSizeOffset, fields.storedSize);
  return header;
}

// ---- Instructions ----

// How far back a NewCopy may reach: the decoder keeps this much of the new
// file. A power of two.
inline constexpr std::uint64_t kNewWindow = std::uint64_t{8} << 20;

// Literals after a copy from the old file that are still coded as
// differences from the old file.
inline constexpr std::uint32_t kDeltaLiteralSpan = 8;
// A difference literal's context: how many literals came before it since
// the copy (0 to 3, 3 for more).
inline constexpr std::uint32_t kDeltaContexts = 4;
constexpr unsigned DeltaLiteralContext(std::uint32_t literalsSinceOldCopy) {
  return literalsSinceOldCopy < kDeltaContexts - 1 ? literalsSinceOldCopy : kDeltaContexts - 1;
}

// A plain literal's context: the top bits of the byte before.
inline constexpr int kPlainContextBits = 4;
inline constexpr std::uint32_t kPlainContexts = 1u << kPlainContextBits;
constexpr unsigned PlainLiteralContext(std::uint8_t previous) {
  return previous >> (8 - kPlainContextBits);
}

// The kind of the previous instruction, the context of the next one's
// decisions. A literal counts as aligned when it was coded as a difference.
enum class PatchState : std::uint8_t {
  Start,
  PlainLiteral,
  DeltaLiteral,
  CursorCopy,
  OldCopy,
  NewCopy,
  StoredRun,
};
inline constexpr std::size_t kPatchStates = 7;

inline constexpr int kModelledNumberBits = 4;
inline constexpr int kNumberWidthBits = 6;  // widths 1 to 64, as w - 1

// ---- Range coding ----

inline constexpr int kProbabilityBits = 11;
inline constexpr std::uint16_t kProbabilityOne = 1u << kProbabilityBits;
inline constexpr std::uint16_t kProbabilityHalf = kProbabilityOne / 2;
inline constexpr int kAdaptationShift = 5;
inline constexpr std::uint32_t kRangeTop = 1u << 24;
inline constexpr std::size_t kRangeCodeStartBytes = 5;

// The probability of 0 moved towards the bit seen.
constexpr void AdaptProbability(std::uint16_t& probability, unsigned bit) {
  if (bit == 0) {
    probability = static_cast<std::uint16_t>(probability +
                                             ((kProbabilityOne - probability) >> kAdaptationShift));
  } else {
    probability = static_cast<std::uint16_t>(probability - (probability >> kAdaptationShift));
  }
}

// The probabilities of one number kind: its widths' tree, and for each
// width the tree of the bits below the leading 1 that are modelled.
struct NumberModel {
  std::uint16_t widths[1 << kNumberWidthBits];
  std::uint16_t lowBits[64][1 << kModelledNumberBits];
};

// Every probability of a patch's coded stream, all starting at one half.
struct PatchModel {
  std::uint16_t isCopy[kPatchStates];
  std::uint16_t isOldCopy[kPatchStates];
  std::uint16_t isCursorCopy[kPatchStates];
  std::uint16_t isStoredRun[kPatchStates];
  std::uint16_t isRepeatCopy[kPatchStates];
  std::uint16_t oldDeltaSign[kPatchStates];
  NumberModel cursorCopyLength;
  NumberModel oldCopyLength;
  NumberModel newCopyLength;
  NumberModel storedRunLength;
  NumberModel oldDelta;
  NumberModel newDistance;
  std::uint16_t plainLiterals[kPlainContexts][256];
  std::uint16_t deltaLiterals[kDeltaContexts][256];

  void Reset() {
    FillHalf(isCopy);
    FillHalf(isOldCopy);
    FillHalf(isCursorCopy);
    FillHalf(isStoredRun);
    FillHalf(isRepeatCopy);
    FillHalf(oldDeltaSign);
    for (NumberModel* number : {&cursorCopyLength, &oldCopyLength, &newCopyLength, &storedRunLength,
                                &oldDelta, &newDistance}) {
      FillHalf(number->widths);
      FillHalf(number->lowBits);
    }
    FillHalf(plainLiterals);
    FillHalf(deltaLiterals);
  }

 private:
  // An array of probabilities, of any rank.
  template <typename Array>
  static void FillHalf(Array& probabilities) {
    auto* const first = reinterpret_cast<std::uint16_t*>(&probabilities);
    for (std::size_t i = 0; i < sizeof(Array) / sizeof(std::uint16_t); ++i)
      first[i] = kProbabilityHalf;
  }
};

}  // namespace updater
