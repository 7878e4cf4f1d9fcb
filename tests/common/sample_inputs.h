// Inputs of the kinds a payload can be: for round trips and comparisons.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace updater::testing {

inline std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random());
  return bytes;
}

inline std::vector<std::uint8_t> EnglishText(std::size_t size) {
  static const char* const words[] = {"the ",  "update ", "game ",  "folder ", "writes ", "file ",
                                      "data ", "player ", "never ", "broken ", "and ",    "of "};
  std::mt19937 random(7);
  std::vector<std::uint8_t> text;
  while (text.size() < size) {
    const std::string word = words[random() % 12];
    text.insert(text.end(), word.begin(), word.end());
    if (random() % 11 == 0) text.push_back('\n');
  }
  text.resize(size);
  return text;
}

// Stretches of random bytes, text, zeros and repeats of earlier data, like
// an executable with code, tables and padding.
inline std::vector<std::uint8_t> MixedBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < size) {
    const std::size_t length = 1 + random() % 5000;
    switch (random() % 4) {
      case 0: {
        const auto noise = RandomBytes(length, random());
        bytes.insert(bytes.end(), noise.begin(), noise.end());
        break;
      }
      case 1: {
        const auto text = EnglishText(length);
        bytes.insert(bytes.end(), text.begin(), text.end());
        break;
      }
      case 2:
        bytes.insert(bytes.end(), length, 0);
        break;
      default:
        if (!bytes.empty()) {
          const std::size_t from = random() % bytes.size();
          for (std::size_t i = 0; i < length; ++i)
            bytes.push_back(bytes[from + i % (bytes.size() - from)]);
        }
    }
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace updater::testing
