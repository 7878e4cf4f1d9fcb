// Builds token streams by hand for decoder tests, tracking the output each
// token should give, so a test can compare a decode with what was meant.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "container.h"

namespace updater::testing {

class TokenStreamBuilder {
 public:
  TokenStreamBuilder& Literal(std::uint8_t byte) {
    Begin(false);
    stream_.push_back(byte);
    expected_.push_back(byte);
    return *this;
  }
  TokenStreamBuilder& Literals(std::string_view text) {
    for (char c : text)
      Literal(static_cast<std::uint8_t>(c));
    return *this;
  }
  TokenStreamBuilder& Run(std::string_view bytes) {  // LiteralRun, 9 to 40 bytes
    Begin(true);
    stream_.push_back(static_cast<std::uint8_t>((bytes.size() - 9) << 2 | 3));
    for (char c : bytes) {
      stream_.push_back(static_cast<std::uint8_t>(c));
      expected_.push_back(static_cast<std::uint8_t>(c));
    }
    return *this;
  }
  TokenStreamBuilder& Near(std::uint32_t distance, std::uint32_t length) {
    return Coded({static_cast<std::uint8_t>((distance - 1) << 2 | (length - 2))}, distance, length);
  }
  TokenStreamBuilder& Mid(std::uint32_t distance, std::uint32_t length) {
    const std::uint32_t d = distance - 1;
    return Coded({static_cast<std::uint8_t>(0x80 | d >> 4),
                  static_cast<std::uint8_t>((d & 0x0F) << 4 | (length - 3))},
                 distance, length);
  }
  // `code` is the raw length code: 0x00-0xFD give code + 3, 0xFE 1024, 0xFF 4096.
  TokenStreamBuilder& Far(std::uint32_t distance, std::uint8_t code) {
    const std::uint32_t d = distance - 1;
    const std::uint32_t length = code == 0xFE ? 1024 : code == 0xFF ? 4096 : code + 3u;
    return Coded(
        {static_cast<std::uint8_t>(0xC0 | d >> 8), static_cast<std::uint8_t>(d & 0xFF), code},
        distance, length);
  }

  const std::vector<std::uint8_t>& Stream() const { return stream_; }
  std::size_t TokenCount() const { return tokens_; }
  const std::vector<std::uint8_t>& Expected() const { return expected_; }

  // Header (with UnpackedSize = bytes the tokens give, unless overridden) and stream.
  std::vector<std::uint8_t> Container() const {
    return MakeContainer(stream_, static_cast<std::uint32_t>(expected_.size()));
  }

  static std::vector<std::uint8_t> MakeContainer(const std::vector<std::uint8_t>& stream,
                                                 std::uint32_t unpackedSize) {
    return updater::MakeContainer(stream, unpackedSize);
  }

 private:
  void Begin(bool coded) {
    if (tokens_ % 8 == 0) {
      flagIndex_ = stream_.size();
      stream_.push_back(0);
    }
    if (coded) stream_[flagIndex_] |= static_cast<std::uint8_t>(0x80 >> (tokens_ % 8));
    ++tokens_;
  }
  TokenStreamBuilder& Coded(std::initializer_list<std::uint8_t> bytes, std::uint32_t distance,
                            std::uint32_t length) {
    Begin(true);
    stream_.insert(stream_.end(), bytes);
    for (std::uint32_t k = 0; k < length; ++k) {
      expected_.push_back(expected_[expected_.size() - distance]);
    }
    return *this;
  }

  std::vector<std::uint8_t> stream_;
  std::vector<std::uint8_t> expected_;
  std::size_t flagIndex_ = 0;
  std::size_t tokens_ = 0;
};

}  // namespace updater::testing
