#include "token_writer.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ybpack {

namespace {

// Stream bytes of a coded token, by its lead byte.
constexpr std::array<std::uint8_t, 256> kCodedTokenBytes = [] {
  std::array<std::uint8_t, 256> bytes{};
  for (unsigned lead = 0; lead < 256; ++lead) {
    bytes[lead] = static_cast<std::uint8_t>(updater::IsLiteralRunLead(lead)
                                                ? 1 + updater::LiteralRunLength(lead)
                                                : updater::CopyFormatOfLead(lead).bytes);
  }
  return bytes;
}();

}  // namespace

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

void TokenWriter::Append(const TokenList& tokens) {
  const std::uint8_t* token = tokens.Bytes().data();
  for (std::size_t i = 0; i < tokens.Count(); ++i) {
    const bool coded = tokens.IsCoded(i);
    const std::size_t size = coded ? kCodedTokenBytes[*token] : 1;
    BeginToken(coded);
    container_.insert(container_.end(), token, token + size);
    token += size;
  }
  produced_ += tokens.Produced();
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
