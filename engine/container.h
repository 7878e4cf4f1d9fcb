// The payload container format: every constant and bit layout of it, in one
// place for the decoder and both encoders.
//
// A container is a 16-byte header followed by a token stream.
//
//   offset 0   "YB"            signature (not checked when decoding)
//   offset 2   0x83 0x03       format bytes (not checked)
//   offset 4   PackedSize      token-stream bytes after the header, LE 32-bit
//   offset 8   UnpackedSize    bytes the token stream decodes to, LE 32-bit
//   offset 12  0               reserved (not checked)
//
// The token stream is a sequence of groups: one FlagByte, then up to eight
// tokens, its bits most significant first. Bit 0 is a LiteralByte (the byte
// itself); bit 1 a coded token whose lead byte selects the kind:
//
//   LiteralRun  0nnnnn11                   n + 9 verbatim bytes follow (9-40)
//   NearCopy    0dddddll                   distance d + 1 (1-32), length l + 2 (2-4)
//   MidCopy     10dddddd ddddllll          distance d + 1 (1-1024), length l + 3 (3-18)
//   FarCopy     11dddddd dddddddd code     distance d + 1 (1-16384), length
//                                          code + 3 (3-256), 0xFE: 1024, 0xFF: 4096
//
// A copy repeats output from `distance` bytes back one byte at a time, so a
// distance shorter than the length repeats the last `distance` bytes. The
// stream ends when the tokens have given UnpackedSize bytes; a FlagByte after
// a full last group may be left out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "little_endian.h"

namespace updater {

// ---- Header ----

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::uint8_t kSignature[4] = {'Y', 'B', 0x83, 0x03};
inline constexpr std::size_t kPackedSizeOffset = 4;
inline constexpr std::size_t kUnpackedSizeOffset = 8;
inline constexpr std::size_t kReservedOffset = 12;

// Both sizes are handled as signed 32-bit values, so they must stay below 2^31.
inline constexpr std::uint32_t kSizeLimit = 0x80000000u;

struct ContainerHeader {
  std::uint32_t packedSize = 0;
  std::uint32_t unpackedSize = 0;
};

inline ContainerHeader ParseHeader(const std::uint8_t* header) {
  return {LoadLE32(header + kPackedSizeOffset), LoadLE32(header + kUnpackedSizeOffset)};
}

// The header a container writer puts in front of its token stream.
inline std::array<std::uint8_t, kHeaderSize> MakeHeader(ContainerHeader sizes) {
  std::array<std::uint8_t, kHeaderSize> header{};
  for (std::size_t i = 0; i < 4; ++i)
    header[i] = kSignature[i];
  StoreLE32(header.data() + kPackedSizeOffset, sizes.packedSize);
  StoreLE32(header.data() + kUnpackedSizeOffset, sizes.unpackedSize);
  return header;
}

// A whole container: the header for these sizes, then the token stream.
inline std::vector<std::uint8_t> MakeContainer(std::span<const std::uint8_t> stream,
                                               std::uint32_t unpackedSize) {
  const auto header = MakeHeader({static_cast<std::uint32_t>(stream.size()), unpackedSize});
  std::vector<std::uint8_t> container(kHeaderSize + stream.size());
  std::memcpy(container.data(), header.data(), kHeaderSize);
  if (!stream.empty()) std::memcpy(container.data() + kHeaderSize, stream.data(), stream.size());
  return container;
}

// ---- Groups ----

inline constexpr int kTokensPerGroup = 8;

// The FlagByte bit of the token at `index` (0 to 7) in its group: set for a
// coded token, clear for a LiteralByte.
constexpr std::uint8_t CodedTokenFlag(int index) {
  return static_cast<std::uint8_t>(0x80u >> index);
}

// A token's size in bits, its flag bit included: what it adds to a container.
constexpr std::uint32_t TokenBits(std::uint32_t tokenBytes) {
  return 8 * tokenBytes + 1;
}

inline constexpr std::uint32_t kLiteralByteBits = TokenBits(1);

// ---- Copy tokens ----

// A copy token read as one big-endian number of `bytes` bytes: a tag in the
// top bits names its kind, distance - 1 lies in the bits above the length
// field, and the length field at the bottom holds a length code.
struct CopyTokenFormat {
  std::uint32_t bytes;  // in the token stream, lead byte included
  std::uint32_t tag;    // the lead byte's top `tagBits` bits
  std::uint32_t tagBits;
  std::uint32_t distanceBits;     // distance - 1
  std::uint32_t lengthBits;       // the length code
  std::uint32_t minLength;        // the length of code 0, each further code one more,
  std::uint32_t maxLength;        // up to this one
  std::uint32_t longLengthCodes;  // the highest codes stand for kLongCopyLengths

  constexpr std::uint32_t MaxDistance() const { return 1u << distanceBits; }
  constexpr std::uint32_t LengthCodeMask() const { return (1u << lengthBits) - 1; }
  constexpr std::uint32_t Bits() const { return TokenBits(bytes); }
  constexpr bool HasLead(unsigned lead) const { return lead >> (8 - tagBits) == tag; }
};

// The fixed lengths of FarCopy's two highest length codes, 0xFE and 0xFF.
inline constexpr std::uint32_t kLongCopyLengths[2] = {1024, 4096};

inline constexpr CopyTokenFormat kNearCopy{.bytes = 1,
                                           .tag = 0b0,
                                           .tagBits = 1,
                                           .distanceBits = 5,
                                           .lengthBits = 2,
                                           .minLength = 2,
                                           .maxLength = 4,  // code 3 marks a LiteralRun
                                           .longLengthCodes = 0};
inline constexpr CopyTokenFormat kMidCopy{.bytes = 2,
                                          .tag = 0b10,
                                          .tagBits = 2,
                                          .distanceBits = 10,
                                          .lengthBits = 4,
                                          .minLength = 3,
                                          .maxLength = 18,
                                          .longLengthCodes = 0};
inline constexpr CopyTokenFormat kFarCopy{.bytes = 3,
                                          .tag = 0b11,
                                          .tagBits = 2,
                                          .distanceBits = 14,
                                          .lengthBits = 8,
                                          .minLength = 3,
                                          .maxLength = 256,
                                          .longLengthCodes = 2};

// Every copy kind, the cheapest first. Their distance ranges nest.
inline constexpr const CopyTokenFormat* kCopyFormats[] = {&kNearCopy, &kMidCopy, &kFarCopy};

inline constexpr std::uint32_t kMaxDistance = kFarCopy.MaxDistance();
inline constexpr std::uint32_t kMaxTokenOutput = kLongCopyLengths[1];

constexpr bool AllBitsUsed(const CopyTokenFormat& f) {
  return f.tagBits + f.distanceBits + f.lengthBits == 8 * f.bytes;
}
static_assert(AllBitsUsed(kNearCopy) && AllBitsUsed(kMidCopy) && AllBitsUsed(kFarCopy));

// The length a length code gives.
constexpr std::uint32_t CopyLength(const CopyTokenFormat& f, std::uint32_t code) {
  const std::uint32_t firstLongCode = f.LengthCodeMask() + 1 - f.longLengthCodes;
  return code < firstLongCode ? f.minLength + code : kLongCopyLengths[code - firstLongCode];
}

// The length code for `length`, if this kind has one.
constexpr std::optional<std::uint32_t> CopyLengthCode(const CopyTokenFormat& f,
                                                      std::uint32_t length) {
  if (length >= f.minLength && length <= f.maxLength) return length - f.minLength;
  const std::uint32_t firstLongCode = f.LengthCodeMask() + 1 - f.longLengthCodes;
  for (std::uint32_t i = 0; i < f.longLengthCodes; ++i) {
    if (length == kLongCopyLengths[i]) return firstLongCode + i;
  }
  return std::nullopt;
}

// Whether one token of this kind expresses a copy of (distance, length).
constexpr bool CopyFits(const CopyTokenFormat& f, std::uint32_t distance, std::uint32_t length) {
  return distance >= 1 && distance <= f.MaxDistance() && CopyLengthCode(f, length).has_value();
}

// The cheapest kind that expresses (distance, length), or none.
constexpr const CopyTokenFormat* CheapestCopyFormat(std::uint32_t distance, std::uint32_t length) {
  for (const CopyTokenFormat* format : kCopyFormats) {
    if (CopyFits(*format, distance, length)) return format;
  }
  return nullptr;
}

// The token's bytes, lead byte first (the first `f.bytes` are used). The
// copy must fit this kind.
constexpr std::array<std::uint8_t, 3> EncodeCopy(const CopyTokenFormat& f, std::uint32_t distance,
                                                 std::uint32_t length) {
  const std::uint32_t value = f.tag << (8 * f.bytes - f.tagBits) | (distance - 1) << f.lengthBits |
                              *CopyLengthCode(f, length);
  std::array<std::uint8_t, 3> bytes{};
  for (std::uint32_t i = 0; i < f.bytes; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * (f.bytes - 1 - i)));
  return bytes;
}

// The kind of copy token a lead byte starts (a LiteralRun's lead byte has
// NearCopy's tag: see IsLiteralRunLead).
constexpr const CopyTokenFormat& CopyFormatOfLead(unsigned lead) {
  return kFarCopy.HasLead(lead) ? kFarCopy : kMidCopy.HasLead(lead) ? kMidCopy : kNearCopy;
}

struct CopyFields {
  std::uint32_t distance;
  std::uint32_t length;
};

// The fields of the copy token whose `f.bytes` bytes are at `token`.
constexpr CopyFields DecodeCopy(const CopyTokenFormat& f, const std::uint8_t* token) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < f.bytes; ++i)
    value = value << 8 | token[i];
  return {((value >> f.lengthBits) & (f.MaxDistance() - 1)) + 1,
          CopyLength(f, value & f.LengthCodeMask())};
}

// ---- Literal runs ----

// A LiteralRun's lead byte is a NearCopy's with the length code no copy uses,
// and the run's length in the distance field.
inline constexpr std::uint32_t kLiteralRunCode = 3;
inline constexpr std::uint32_t kLiteralRunMin = 9;
inline constexpr std::uint32_t kLiteralRunMax = 40;
static_assert(CopyLength(kNearCopy, kLiteralRunCode) == kNearCopy.maxLength + 1);
static_assert(kLiteralRunMax - kLiteralRunMin < kNearCopy.MaxDistance());

constexpr bool IsLiteralRunLead(unsigned lead) {
  return kNearCopy.HasLead(lead) && (lead & kNearCopy.LengthCodeMask()) == kLiteralRunCode;
}
constexpr std::uint32_t LiteralRunLength(unsigned lead) {
  return (lead >> kNearCopy.lengthBits) + kLiteralRunMin;
}
constexpr std::uint8_t LiteralRunLead(std::uint32_t length) {
  return static_cast<std::uint8_t>((length - kLiteralRunMin) << kNearCopy.lengthBits |
                                   kLiteralRunCode);
}
constexpr std::uint32_t LiteralRunBits(std::uint32_t length) {
  return TokenBits(1 + length);
}

// The most token-stream bytes one token takes (a LiteralRun of 40), and one
// whole group.
inline constexpr std::size_t kMaxTokenBytes = 1 + kLiteralRunMax;
inline constexpr std::size_t kMaxGroupBytes = 1 + kTokensPerGroup * kMaxTokenBytes;

}  // namespace updater
