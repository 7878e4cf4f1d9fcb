// Little-endian numbers in byte arrays, as every format here stores them.
#pragma once

#include <cstdint>

namespace updater {

// Widening each byte first keeps the shift by 24 out of a signed int's sign bit; bytes 78 56 34 12
// give 0x12345678.
inline std::uint32_t LoadLE32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

inline void StoreLE32(std::uint8_t* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint64_t LoadLE64(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  // Starts at the highest byte, so bytes[0] is shifted in last and ends up in the lowest 8 bits.
  for (int i = 7; i >= 0; --i)
    value = value << 8 | bytes[i];
  return value;
}

inline void StoreLE64(std::uint8_t* bytes, std::uint64_t value) {
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace updater
