#include "byte_sink.h"

namespace updater {

void VectorSink::WriteExactly(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  bytes_.insert(bytes_.end(), bytes, bytes + count);
}

}  // namespace updater
