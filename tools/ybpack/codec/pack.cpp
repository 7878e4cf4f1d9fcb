#include "pack.h"

#include <stdexcept>

#include "container.h"
#include "lazy_parser.h"
#include "optimal_parser.h"
#include "token_writer.h"

namespace ybpack {

std::vector<std::uint8_t> Pack(std::span<const std::uint8_t> data, PackLevel level) {
  if (data.size() >= updater::kSizeLimit) {
    throw std::length_error("a container holds less than 2 GiB");
  }
  TokenWriter writer(data.size());
  if (level == PackLevel::Best) {
    ParseOptimally(data, writer);
  } else {
    ParseLazily(data, writer);
  }
  // Incompressible input just below the limit can give a token stream that is not.
  if (writer.StreamSize() >= updater::kSizeLimit) {
    throw std::length_error("the token stream would reach 2 GiB");
  }
  return writer.Finish();
}

}  // namespace ybpack
