// The fast level's parse.
#pragma once

#include <cstdint>
#include <span>

#include "token_writer.h"

namespace ybpack {

// Writes tokens for all of `data`: a lazy parse over hash chains.
void ParseLazily(std::span<const std::uint8_t> data, TokenWriter& writer);

}  // namespace ybpack
