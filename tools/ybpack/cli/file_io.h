// Whole-file reading and writing for the command-line program.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ybpack {

// Reads a whole file; raises CliError naming it on failure.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// Writes `bytes` to `path` so that the file appears only when complete: the
// data goes to a temporary file beside it, which then replaces `path`. On
// failure the temporary file is removed and an existing `path` is untouched.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace ybpack
