// The encoding side of a patch's range code (patch_format.h, "Range coding").
#pragma once

#include <cstdint>
#include <vector>

#include "patch_format.h"

namespace ybpack {

class RangeEncoder {
 public:
  // Codes `bit` with the 12-bit probability of a 1; returns it.
  unsigned Bit(unsigned probabilityOfOne, unsigned bit) {
    const std::uint32_t bound = (range_ >> updater::kProbabilityBits) * probabilityOfOne;
    if (bit) {
      range_ = bound;
    } else {
      low_ += bound;
      range_ -= bound;
    }
    Normalize();
    return bit;
  }

  unsigned DirectBit(unsigned bit) {
    range_ >>= 1;
    if (bit) low_ += range_;
    Normalize();
    return bit;
  }

  // Bytes of the stream so far (a few more wait for their carry).
  std::uint64_t Size() const { return out_.size() + pendingBytes_; }

  // The finished stream.
  std::vector<std::uint8_t> Finish() {
    for (std::size_t i = 0; i < updater::kRangeCodeStartBytes; ++i)
      ShiftLow();
    return std::move(out_);
  }

 private:
  void Normalize() {
    while (range_ < updater::kRangeTop) {
      range_ <<= 8;
      ShiftLow();
    }
  }

  // Puts out the byte above the low 24 bits once no carry can change it:
  // bytes of 0xFF wait, as a carry would turn them into 0.
  void ShiftLow() {
    if (static_cast<std::uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
      const auto carry = static_cast<std::uint8_t>(low_ >> 32);
      std::uint8_t next = cache_;
      do {
        out_.push_back(static_cast<std::uint8_t>(next + carry));
        next = 0xFF;
      } while (--pendingBytes_ != 0);
      cache_ = static_cast<std::uint8_t>(low_ >> 24);
    }
    ++pendingBytes_;
    low_ = (low_ & 0x00FFFFFFu) << 8;
  }

  std::vector<std::uint8_t> out_;
  std::uint64_t low_ = 0;
  std::uint32_t range_ = 0xFFFFFFFFu;
  std::uint8_t cache_ = 0;
  std::uint64_t pendingBytes_ = 1;
};

}  // namespace ybpack
