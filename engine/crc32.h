#pragma once

#include <cstdint>
#include <span>

namespace updater {

// CRC-32 (IEEE 802.3, reflected, as used by zip and PNG). Feed data in pieces
// by passing the previous result as `crc`; start from 0.
std::uint32_t Crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

}  // namespace updater
