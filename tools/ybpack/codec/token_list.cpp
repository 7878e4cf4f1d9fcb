#include "token_list.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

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

TokenList::TokenList(std::uint64_t start, std::size_t partSize) : start_(start) {
  // Reserved, not filled: only the pages the tokens take become resident.
  bytes_.reserve(MaxStreamSize(partSize));
  codedFlags_.reserve(partSize / 8 + 1);
}

void TokenList::AddToken(bool coded) {
  if (count_ % 8 == 0) codedFlags_.push_back(0);
  if (coded) codedFlags_.back() |= updater::CodedTokenFlag(static_cast<int>(count_ % 8));
  ++count_;
}

void TokenList::LiteralByte(std::uint8_t byte) {
  AddToken(false);
  bytes_.push_back(byte);
  produced_ += 1;
}

void TokenList::LiteralRun(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kLiteralRunMin || bytes.size() > kLiteralRunMax) {
    throw std::logic_error("literal run of unsupported length");
  }
  AddToken(true);
  bytes_.push_back(updater::LiteralRunLead(static_cast<std::uint32_t>(bytes.size())));
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  produced_ += bytes.size();
}

void TokenList::Copy(std::uint32_t distance, std::uint32_t length) {
  const CopyTokenFormat* format = CheapestCopyFormat(distance, length);
  if (!format) throw std::logic_error("inexpressible copy");
  if (distance > start_ + produced_) throw std::logic_error("copy reaches before the output");
  AddToken(true);
  const auto bytes = updater::EncodeCopy(*format, distance, length);
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.begin() + format->bytes);
  produced_ += length;
}

void TokenList::Literals(std::span<const std::uint8_t> bytes) {
  // A run of n bytes costs 8n + 9 bits, n single literals 9n: runs win from 10 bytes.
  while (bytes.size() >= kLiteralRunMin + 1) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), kLiteralRunMax);
    LiteralRun(bytes.first(n));
    bytes = bytes.subspan(n);
  }
  for (const std::uint8_t byte : bytes)
    LiteralByte(byte);
}

void TokenList::Match(std::uint32_t distance, std::uint32_t length) {
  while (length != 0) {
    const std::uint32_t chunk = FirstMatchChunk(length);
    Copy(distance, chunk);
    length -= chunk;
  }
}

}  // namespace ybpack
