// The files the patch and patch set tests are made of: bytes put together
// and cut, a game's data records, a program whose addresses move, and an
// old file that ends before its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "random_access_reader.h"
#include "sample_inputs.h"

namespace updater::testing {

inline std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const std::vector<std::uint8_t>& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                       std::size_t count) {
  return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Lines of a table, numbered, as a game's data file holds them.
inline std::vector<std::uint8_t> Records(int first, int count, const char* tag) {
  std::string text;
  for (int i = first; i < first + count; ++i)
    text += "unit." + std::to_string(i) + " = " + tag + " sword of the north, " +
            std::to_string(i * 37 % 1000) + "\n";
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A program-like file: code-like bytes with a 4-byte little-endian address
// every 16 bytes; in the next version a few bytes are inserted in the
// middle and every address after them moves by their count.
inline std::vector<std::uint8_t> Program(std::uint32_t shift, std::size_t insertedAt) {
  std::vector<std::uint8_t> code = MixedBytes(200000, 21);
  for (std::size_t at = 0; at + 4 <= code.size(); at += 16) {
    std::uint32_t address = 0x401000u + static_cast<std::uint32_t>(at * 3);
    if (at >= insertedAt) address += shift;
    for (int i = 0; i < 4; ++i)
      code[at + i] = static_cast<std::uint8_t>(address >> (8 * i));
  }
  if (shift != 0) {
    const std::vector<std::uint8_t> inserted = RandomBytes(shift, 5);
    code.insert(code.begin() + static_cast<std::ptrdiff_t>(insertedAt), inserted.begin(),
                inserted.end());
  }
  return code;
}

// A reader whose file is shorter than it says: it changed under the reader.
class ShrunkReader final : public RandomAccessReader {
 public:
  explicit ShrunkReader(std::span<const std::uint8_t> bytes, std::uint64_t claimed)
      : inner_(bytes), claimed_(claimed) {}
  std::uint64_t Size() const override { return claimed_; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    return inner_.ReadAt(offset, buffer, count);
  }

 private:
  MemoryReader inner_;
  std::uint64_t claimed_;
};

}  // namespace updater::testing
