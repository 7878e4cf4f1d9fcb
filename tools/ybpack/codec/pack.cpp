#include "pack.h"

#include "pack_in_parts.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "container.h"
#include "lazy_parser.h"
#include "optimal_parser.h"
#include "parallel_parts.h"
#include "token_list.h"
#include "token_writer.h"

namespace ybpack {

namespace {

// The tokens for data[start, data.size()), with the bytes before `start` as history.
TokenList ParsePartAt(std::span<const std::uint8_t> data, std::uint32_t start, PackLevel level) {
  TokenList tokens(start, data.size() - start);
  if (level == PackLevel::Best) {
    ParseOptimally(data, start, tokens);
  } else {
    ParseLazily(data, start, tokens);
  }
  if (tokens.Produced() != data.size() - start) {
    throw std::logic_error("the tokens of a part do not give its bytes");
  }
  return tokens;
}

}  // namespace

std::vector<std::uint8_t> Pack(std::span<const std::uint8_t> data, const PackOptions& options) {
  return PackInParts(data, options, kPartSize);
}

std::vector<std::uint8_t> PackInParts(std::span<const std::uint8_t> data,
                                      const PackOptions& options, std::size_t partSize) {
  if (data.size() >= updater::kSizeLimit) {
    throw std::length_error("a container holds less than 2 GiB");
  }
  RequireThreadCount(options.threads);
  if (partSize == 0) throw std::invalid_argument("the part size must not be 0");
  partSize = std::min(partSize, std::max<std::size_t>(data.size(), 1));
  const std::size_t partCount = (data.size() + partSize - 1) / partSize;

  TokenWriter writer(data.size());
  ParsePartsInOrder(
      partCount, options.threads,
      [&](std::size_t part) {
        const std::size_t start = part * partSize;
        const std::size_t end = std::min(data.size(), start + partSize);
        return ParsePartAt(data.first(end), static_cast<std::uint32_t>(start), options.level);
      },
      [&](const TokenList& tokens) { writer.Append(tokens); });
  // Incompressible input just below the limit can give a token stream that is not.
  if (writer.StreamSize() >= updater::kSizeLimit) {
    throw std::length_error("the token stream would reach 2 GiB");
  }
  return writer.Finish();
}

unsigned DefaultThreadCount() {
  return std::min(HardwareThreads(), kMaxThreads);
}

}  // namespace ybpack
