// The number of threads a pack or a diff runs on: checked here for the
// command line, Pack and MakePatch alike.
#pragma once

#include <stdexcept>
#include <string>

namespace ybpack {

// The most threads a pack or a diff takes.
inline constexpr unsigned kMaxThreads = 256;

constexpr bool IsThreadCount(unsigned threads) {
  return threads >= 1 && threads <= kMaxThreads;
}

// Raises std::invalid_argument unless `threads` is from 1 to kMaxThreads.
inline void RequireThreadCount(unsigned threads) {
  if (!IsThreadCount(threads)) {
    throw std::invalid_argument("the thread count must be from 1 to " +
                                std::to_string(kMaxThreads));
  }
}

}  // namespace ybpack
