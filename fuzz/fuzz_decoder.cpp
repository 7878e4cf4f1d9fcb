// Arbitrary bytes as a container: the decoder must return or raise
// EReadError, never read or write out of bounds.
#include <cstddef>
#include <cstdint>

#include "byte_stream.h"
#include "decoder.h"
#include "errors.h"

namespace {

class DiscardingSink final : public updater::ByteSink {
 protected:
  void WriteExactly(const void*, std::size_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  updater::MemorySource source({data, size});
  DiscardingSink sink;
  try {
    updater::DecodePayload(source, sink);
  } catch (const updater::EReadError&) {
  }
  return 0;
}
