#pragma once

#include <cstdint>
#include <span>

namespace updater {

// CRC-32 (IEEE 802.3, reflected, as used by zip and PNG). Feed data in pieces
// by passing the previous result as `crc`; start from 0.
// Uses the processor's carry-less multiplication where it has it.
std::uint32_t Crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

// The same, always by tables: what a processor without carry-less
// multiplication gets (the tests compare the two).
std::uint32_t Crc32WithTables(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

}  // namespace updater
