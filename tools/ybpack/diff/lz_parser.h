// A parse of a part of the new file by cost: copies of the old file from
// anywhere in it (from the cursor, from a recent alignment, or after a
// seek), copies of the part's earlier bytes (at the last or a recent
// distance, or at a new one) and literals, chosen position by position by
// what the writer's models would charge for each (patch_prices.h), in the
// manner of LZMA's optimal parse. The part is parsed in spans of up to
// kLzSpan positions, each coded before the next is parsed, so the
// prices follow the models as they learn.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "old_matcher.h"
#include "patch_writer.h"

namespace ybpack {

inline constexpr std::uint32_t kLzSpan = 4096;

// The new file's places by their next kKeyBytes bytes, every kStride-th
// (kWideStride-th in a file of kWideFrom or more), for copies from before
// the part being parsed: for each part, the newest place before its start
// of each key, and from each place the one before it of the same key.
// Built once, before the parts are parsed, and read by all of them.
class NewFilePast {
 public:
  static constexpr std::size_t kKeyBytes = 8;
  static constexpr int kHeadBits = 20;
  static constexpr std::uint64_t kStride = 4;
  static constexpr std::uint64_t kWideStride = 16;
  static constexpr std::uint64_t kWideFrom = std::uint64_t{256} << 20;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // Places looked at for one position, newest first.
  static constexpr int kDepth = 16;

  NewFilePast(std::span<const std::uint8_t> newFile, std::uint64_t partSize);

  // Calls found(distance, length) for earlier places before part `part`'s
  // start that match at least kKeyBytes bytes at `position`, each longer
  // than the last.
  template <class Found>
  void Matches(std::size_t part, std::uint64_t position, std::uint64_t available,
               Found found) const;

 private:
  static std::uint32_t Key(const std::uint8_t* at);

  std::span<const std::uint8_t> new_;
  std::uint64_t stride_;
  std::vector<std::vector<std::uint32_t>> heads_;  // by part
  std::vector<std::uint32_t> previous_;            // by place / stride
};

// Parses and codes [begin, end) of the new file, within part `part`, with
// `writer` (the part's segment), which has produced up to `begin`: its
// copies reach the segment's bytes before `begin` too. Gives up, returning false,
// once what the models priced its spans at comes to more than
// `mostBytes`: the caller has a segment that small already.
inline constexpr std::uint64_t kNoMostBytes = ~std::uint64_t{0};
bool WriteLzPart(const OldMatcher& matcher, const NewFilePast& past, std::size_t part,
                 std::span<const std::uint8_t> oldFile, std::span<const std::uint8_t> newFile,
                 std::uint64_t begin, std::uint64_t end, PatchWriter& writer,
                 std::uint64_t mostBytes = kNoMostBytes);

}  // namespace ybpack
