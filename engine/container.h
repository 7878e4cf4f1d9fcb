// The payload container: a 16-byte header followed by a token stream.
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
// distance shorter than the length repeats the last `distance` bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace updater {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::uint8_t kSignature[4] = {'Y', 'B', 0x83, 0x03};

// Decoder working storage.
inline constexpr std::size_t kWorkAreaSize = 0x300000;  // 3 MiB of output not yet written
inline constexpr std::size_t kFlushThreshold = 0x200000;
inline constexpr std::size_t kFlushBlock = 0x100000;

// Token limits.
inline constexpr std::uint32_t kMaxDistance = 16384;
inline constexpr std::uint32_t kMaxTokenOutput = 4096;
inline constexpr std::uint32_t kNearMaxDistance = 32;
inline constexpr std::uint32_t kMidMaxDistance = 1024;
inline constexpr std::uint32_t kLiteralRunMin = 9;
inline constexpr std::uint32_t kLiteralRunMax = 40;

// Both sizes are handled as signed 32-bit values, so they must stay below 2^31.
inline constexpr std::uint32_t kSizeLimit = 0x80000000u;

struct ContainerHeader {
  std::uint32_t packedSize = 0;
  std::uint32_t unpackedSize = 0;
};

inline std::uint32_t LoadLE32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

inline void StoreLE32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline ContainerHeader ParseHeader(const std::uint8_t* header) {
  return {LoadLE32(header + 4), LoadLE32(header + 8)};
}

// The header a container writer puts in front of its token stream.
inline std::array<std::uint8_t, kHeaderSize> MakeHeader(ContainerHeader sizes) {
  std::array<std::uint8_t, kHeaderSize> header{};
  for (std::size_t i = 0; i < 4; ++i)
    header[i] = kSignature[i];
  StoreLE32(header.data() + 4, sizes.packedSize);
  StoreLE32(header.data() + 8, sizes.unpackedSize);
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

}  // namespace updater
