// Arbitrary bytes packed at both levels must decode back to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "byte_sink.h"
#include "decoder.h"
#include "pack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  for (const ybpack::PackLevel level : {ybpack::PackLevel::Fast, ybpack::PackLevel::Best}) {
    const std::vector<std::uint8_t> container = ybpack::Pack(input, level);
    updater::VectorSink sink;
    updater::DecodePayload(container, sink);  // a damaged container raises: a finding
    if (sink.Bytes() != input) std::abort();
  }
  return 0;
}
