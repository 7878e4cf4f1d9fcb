#include "token_writer.h"

#include <algorithm>
#include <stdexcept>

#include "container.h"

namespace ybpack {

using updater::kLiteralRunMax;
using updater::kLiteralRunMin;
using updater::kMaxDistance;
using updater::kMidMaxDistance;
using updater::kNearMaxDistance;

namespace {

bool FitsNear(std::uint32_t distance, std::uint32_t length) {
  return distance <= kNearMaxDistance && length >= 2 && length <= 4;
}

bool FitsMid(std::uint32_t distance, std::uint32_t length) {
  return distance <= kMidMaxDistance && length >= 3 && length <= 18;
}

bool FitsFar(std::uint32_t distance, std::uint32_t length) {
  return distance <= kMaxDistance &&
         ((length >= 3 && length <= 256) || length == 1024 || length == 4096);
}

}  // namespace

bool IsExpressibleCopy(std::uint32_t distance, std::uint32_t length) {
  return distance >= 1 &&
         (FitsNear(distance, length) || FitsMid(distance, length) || FitsFar(distance, length));
}

std::uint32_t CopyTokenBits(std::uint32_t distance, std::uint32_t length) {
  if (FitsNear(distance, length)) return 9;
  if (FitsMid(distance, length)) return 17;
  return 25;
}

std::uint32_t FirstMatchChunk(std::uint32_t distance, std::uint32_t length) {
  if (FitsNear(distance, length) || FitsMid(distance, length) || length <= 256) return length;
  // Long copies: the biggest fixed lengths first, never leaving a remainder
  // of 1 or 2 bytes that no copy token could take.
  for (const std::uint32_t fixed : {4096u, 1024u}) {
    if (length >= fixed && (length - fixed == 0 || length - fixed >= 3)) return fixed;
  }
  return length - 256 >= 3 ? 256 : length - 3;
}

std::uint32_t MatchBits(std::uint32_t distance, std::uint32_t length) {
  std::uint32_t bits = 0;
  while (length != 0) {
    const std::uint32_t chunk = FirstMatchChunk(distance, length);
    bits += CopyTokenBits(distance, chunk);
    length -= chunk;
  }
  return bits;
}

void TokenWriter::BeginToken(bool coded) {
  if (tokensInGroup_ == 8) {
    flagIndex_ = stream_.size();
    stream_.push_back(0);
    tokensInGroup_ = 0;
  }
  if (coded) stream_[flagIndex_] |= static_cast<std::uint8_t>(0x80 >> tokensInGroup_);
  ++tokensInGroup_;
}

void TokenWriter::LiteralByte(std::uint8_t byte) {
  BeginToken(false);
  stream_.push_back(byte);
  produced_ += 1;
}

void TokenWriter::LiteralRun(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kLiteralRunMin || bytes.size() > kLiteralRunMax) {
    throw std::logic_error("literal run of unsupported length");
  }
  BeginToken(true);
  stream_.push_back(static_cast<std::uint8_t>((bytes.size() - kLiteralRunMin) << 2 | 3));
  stream_.insert(stream_.end(), bytes.begin(), bytes.end());
  produced_ += bytes.size();
}

void TokenWriter::Copy(std::uint32_t distance, std::uint32_t length) {
  if (!IsExpressibleCopy(distance, length)) throw std::logic_error("inexpressible copy");
  if (distance > produced_) throw std::logic_error("copy reaches before the output");
  BeginToken(true);
  const std::uint32_t d = distance - 1;
  if (FitsNear(distance, length)) {
    stream_.push_back(static_cast<std::uint8_t>(d << 2 | (length - 2)));
  } else if (FitsMid(distance, length)) {
    stream_.push_back(static_cast<std::uint8_t>(0x80 | d >> 4));
    stream_.push_back(static_cast<std::uint8_t>((d & 0x0F) << 4 | (length - 3)));
  } else {
    const std::uint8_t code = length == 4096 ? 0xFF : length == 1024 ? 0xFE : length - 3;
    stream_.push_back(static_cast<std::uint8_t>(0xC0 | d >> 8));
    stream_.push_back(static_cast<std::uint8_t>(d & 0xFF));
    stream_.push_back(code);
  }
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
    const std::uint32_t chunk = FirstMatchChunk(distance, length);
    Copy(distance, chunk);
    length -= chunk;
  }
}

std::vector<std::uint8_t> TokenWriter::Finish() const {
  if (stream_.size() >= updater::kSizeLimit || produced_ >= updater::kSizeLimit) {
    throw std::length_error("container sizes must stay below 2 GiB");
  }
  return updater::MakeContainer(stream_, static_cast<std::uint32_t>(produced_));
}

}  // namespace ybpack
