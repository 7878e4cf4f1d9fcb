// The fast level's parse.
#pragma once

#include <cstdint>
#include <span>

#include "token_list.h"

namespace ybpack {

// Adds tokens for data[start, data.size()) to `tokens`: a lazy parse over
// hash chains. Copies may reach back into the window before `start`.
void ParseLazily(std::span<const std::uint8_t> data, std::uint32_t start, TokenList& tokens);

}  // namespace ybpack
