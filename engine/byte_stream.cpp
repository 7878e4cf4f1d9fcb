/*
 * Copies bytes out of a memory span and appends bytes to a vector.
 */
#include "byte_stream.h"

#include <cstring>

#include "errors.h"

namespace updater {

void MemorySource::ReadExactly(void* buffer, std::size_t count) {
  // position_ never passes the size, so this cannot wrap; position_ + count could.
  if (count > bytes_.size() - position_) throw EReadError();
  std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
}

void VectorSink::WriteExactly(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  bytes_.insert(bytes_.end(), bytes, bytes + count);
}

}  // namespace updater
