// The plainest possible decoder of the payload container: one byte at a time,
// every rule checked where it applies. The engine's fast decoder must give the
// same bytes, in the same writes, and fail in the same cases.
#pragma once

#include <cstdint>
#include <span>

#include "byte_sink.h"

namespace updater::reference {

void DecodePayloadBytewise(std::span<const std::uint8_t> container, ByteSink& output);

}  // namespace updater::reference
