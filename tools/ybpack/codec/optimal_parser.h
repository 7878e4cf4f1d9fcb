// The best level's parse.
#pragma once

#include <cstdint>
#include <span>

#include "token_list.h"

namespace ybpack {

// Adds tokens for data[start, data.size()) to `tokens`: the parse that
// gives the smallest token stream (see optimal_parser.cpp for the shortcuts
// it takes). Copies may reach back into the window before `start`.
void ParseOptimally(std::span<const std::uint8_t> data, std::uint32_t start, TokenList& tokens);

}  // namespace ybpack
