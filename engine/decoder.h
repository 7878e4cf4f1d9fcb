#pragma once

#include <cstdint>
#include <span>

#include "byte_stream.h"

namespace updater {

// Decodes one payload container from `input` to `output`.
//
// Reads the 16-byte header, then the whole token stream in one request, and
// writes the decoded bytes in 1 MiB blocks whenever 2 MiB are held, then one
// final block. Memory use is PackedSize + 256 bytes + 3 MiB whatever the
// output size. A damaged container (a token running past the token stream, a
// copy reaching before the start of the output, token lengths that do not add
// up to exactly UnpackedSize, a size of 2^31 or more) raises EReadError;
// bytes already written stay written. Neither stream is closed.
void DecodePayload(ByteSource& input, ByteSink& output);

// The same for a container held in memory (a mapped resource, a file read
// whole). A container shorter than its header says raises EReadError.
void DecodePayload(std::span<const std::uint8_t> container, ByteSink& output);

}  // namespace updater
