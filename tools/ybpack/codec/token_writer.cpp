#include "token_writer.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "container.h"

namespace ybpack {

using updater::CheapestCopyFormat;
using updater::CopyTokenFormat;
using updater::kFarCopy;
using updater::kLiteralRunMax;
using updater::kLiteralRunMin;

namespace {

// The length of the first token Match() writes for a copy of `length` bytes.
std::uint32_t FirstMatchChunk(std::uint32_t length) {
  if (length <= kFarCopy.maxLength) return length;
  // Long copies: the biggest fixed lengths first, never leaving a remainder
  // shorter than any copy token can take.
  for (auto fixed = std::rbegin(updater::kLongCopyLengths);
       fixed != std::rend(updater::kLongCopyLengths); ++fixed) {
    if (length == *fixed || length >= *fixed + kFarCopy.minLength) return *fixed;
  }
  return length - kFarCopy.maxLength >= kFarCopy.minLength ? kFarCopy.maxLength
                                                           : length - kFarCopy.minLength;
}

}  // namespace

std::uint32_t LongMatchBits(std::uint32_t distance, std::uint32_t length) {
  std::uint32_t bits = 0;
  while (length != 0) {
    const std::uint32_t chunk = FirstMatchChunk(length);
    bits += CopyTokenBits(distance, chunk);
    length -= chunk;
  }
  return bits;
}

TokenWriter::TokenWriter(std::size_t inputSize) : container_(updater::kHeaderSize) {
  container_.reserve(updater::kHeaderSize + MaxStreamSize(inputSize));
}

void TokenWriter::BeginToken(bool coded) {
  if (tokensInGroup_ == updater::kTokensPerGroup) {
    flagIndex_ = container_.size();
    container_.push_back(0);
    tokensInGroup_ = 0;
  }
  if (coded) container_[flagIndex_] |= updater::CodedTokenFlag(tokensInGroup_);
  ++tokensInGroup_;
}

void TokenWriter::LiteralByte(std::uint8_t byte) {
  BeginToken(false);
  container_.push_back(byte);
  produced_ += 1;
}

void TokenWriter::LiteralRun(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kLiteralRunMin || bytes.size() > kLiteralRunMax) {
    throw std::logic_error("literal run of unsupported length");
  }
  BeginToken(true);
  container_.push_back(updater::LiteralRunLead(static_cast<std::uint32_t>(bytes.size())));
  container_.insert(container_.end(), bytes.begin(), bytes.end());
  produced_ += bytes.size();
}

void TokenWriter::Copy(std::uint32_t distance, std::uint32_t length) {
  const CopyTokenFormat* format = CheapestCopyFormat(distance, length);
  if (!format) throw std::logic_error("inexpressible copy");
  if (distance > produced_) throw std::logic_error("copy reaches before the output");
  BeginToken(true);
  const auto bytes = updater::EncodeCopy(*format, distance, length);
  container_.insert(container_.end(), bytes.begin(), bytes.begin() + format->bytes);
  produced_ += length;
}

void TokenWriter::Literals(std::span<const std::uint8_t> bytes) {
  // A run of n bytes costs 8n + 9 bits, n single literals 9n: runs win from 10 bytes.
  while (bytes.size() >= kLiteralRunMin + 1) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), kLiteralRunMax);
    LiteralRun(bytes.first(n));
    bytes = bytes.subspan(n);
  }
  for (const std::uint8_t byte : bytes)
    LiteralByte(byte);
}

void TokenWriter::Match(std::uint32_t distance, std::uint32_t length) {
  while (length != 0) {
    const std::uint32_t chunk = FirstMatchChunk(length);
    Copy(distance, chunk);
    length -= chunk;
  }
}

std::vector<std::uint8_t> TokenWriter::Finish() {
  const auto header = updater::MakeHeader(
      {static_cast<std::uint32_t>(StreamSize()), static_cast<std::uint32_t>(produced_)});
  std::copy(header.begin(), header.end(), container_.begin());
  produced_ = 0;
  tokensInGroup_ = updater::kTokensPerGroup;
  return std::exchange(container_, std::vector<std::uint8_t>(updater::kHeaderSize));
}

}  // namespace ybpack
