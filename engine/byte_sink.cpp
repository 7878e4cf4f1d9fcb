#include "byte_sink.h"

#include <cstring>

namespace updater {

void VectorSink::WriteExactly(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  bytes_.insert(bytes_.end(), bytes, bytes + count);
}

void ComparingSink::WriteExactly(const void* buffer, std::size_t count) {
  matched_ = matched_ && count <= expected_.size() - compared_ &&
             std::memcmp(expected_.data() + compared_, buffer, count) == 0;
  compared_ += count;
}

}  // namespace updater
