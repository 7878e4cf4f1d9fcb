// A sink that keeps every write separately, and can refuse one of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "byte_sink.h"
#include "errors.h"

namespace updater::testing {

class RecordingSink final : public ByteSink {
 public:
  // Refuse the write with this index (0-based), as a full disk would.
  void FailWrite(std::size_t index) { failAt_ = index; }

  const std::vector<std::size_t>& WriteSizes() const { return sizes_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 protected:
  void WriteExactly(const void* buffer, std::size_t count) override {
    if (failAt_ && *failAt_ == sizes_.size()) throw EWriteError();
    sizes_.push_back(count);
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    bytes_.insert(bytes_.end(), p, p + count);
  }

 private:
  std::vector<std::size_t> sizes_;
  std::vector<std::uint8_t> bytes_;
  std::optional<std::size_t> failAt_;
};

}  // namespace updater::testing
