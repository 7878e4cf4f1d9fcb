// The version numbers a Windows program's version resource states, read by
// walking its PE headers and resource directory (not by searching the file
// for the version block's signature, which any embedded data may contain).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace pe {

// A file that is no PE image, or whose headers or resources are damaged.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Four 16-bit numbers, most significant first: 1.2.0.0 is {1, 2, 0, 0}.
using VersionNumbers = std::array<std::uint16_t, 4>;

struct FileVersions {
  VersionNumbers file{};
  VersionNumbers product{};
};

// The file and product version of the fixed part of the image's
// VS_VERSION_INFO resource (type RT_VERSION, the first name and language).
// Raises FormatError when there is none or the image is damaged.
FileVersions ReadVersionResource(std::span<const std::uint8_t> image);

std::string FormatVersion(const VersionNumbers& version);  // "1.2.0.0"

}  // namespace pe
