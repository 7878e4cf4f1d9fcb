// The best level's parse.
#pragma once

#include <cstdint>
#include <span>

#include "token_writer.h"

namespace ybpack {

// Writes tokens for all of `data`: the parse that gives the smallest token
// stream (see optimal_parser.cpp for the two shortcuts it takes).
void ParseOptimally(std::span<const std::uint8_t> data, TokenWriter& writer);

}  // namespace ybpack
