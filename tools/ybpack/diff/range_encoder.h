// The encoding side of a patch's range code (patch_format.h, "Range coding").
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "patch_format.h"

namespace ybpack {

class RangeEncoder {
 public:
  void Bit(std::uint16_t& probability, unsigned bit) {
    const std::uint32_t bound = (range_ >> updater::kProbabilityBits) * probability;
    if (bit == 0) {
      range_ = bound;
    } else {
      low_ += bound;
      range_ -= bound;
    }
    updater::AdaptProbability(probability, bit);
    Normalize();
  }

  // `bits` bits of `value` through a tree of probabilities, most significant first.
  void Tree(std::uint16_t* probabilities, int bits, unsigned value) {
    unsigned node = 1;
    for (int i = bits - 1; i >= 0; --i) {
      const unsigned bit = (value >> i) & 1;
      Bit(probabilities[node], bit);
      node = node << 1 | bit;
    }
  }

  // A number of 1 or more: its width, then the bits below its leading 1.
  void Number(updater::NumberModel& model, std::uint64_t value) {
    const int belowLeading = std::bit_width(value) - 1;
    Tree(model.widths, updater::kNumberWidthBits, static_cast<unsigned>(belowLeading));
    unsigned node = 1;
    for (int i = belowLeading - 1; i >= 0; --i) {
      const unsigned bit = static_cast<unsigned>(value >> i) & 1;
      if (belowLeading - 1 - i < updater::kModelledNumberBits) {
        Bit(model.lowBits[belowLeading][node], bit);
        node = node << 1 | bit;
      } else {
        DirectBit(bit);
      }
    }
  }

  // The finished stream.
  std::vector<std::uint8_t> Finish() {
    for (std::size_t i = 0; i < updater::kRangeCodeStartBytes; ++i)
      ShiftLow();
    return std::move(out_);
  }

 private:
  void DirectBit(unsigned bit) {
    range_ >>= 1;
    if (bit) low_ += range_;
    Normalize();
  }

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
