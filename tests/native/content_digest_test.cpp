// The 128-bit content digest: fixed values (a patch records them, so they
// must never change), pieces of any size, and how far one changed bit spreads.
#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "content_digest.h"
#include "sample_inputs.h"

namespace updater {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Counting(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Inputs shorter than a stripe, across stripes and blocks, and of many blocks.
TEST(ContentDigest, MatchesItsFixedValues) {
  const struct {
    const char* name;
    Bytes data;
    ContentDigest digest;
  } cases[] = {
      {"empty", {}, {0xDDFAE925BB06B97Fu, 0x0888557C041E7CDFu}},
      {"one letter a", {'a'}, {0x41BDC7B23A6B19B0u, 0xAF766A97F577728Cu}},
      {"one zero byte", {0}, {0x840F21517C4CA027u, 0x087A8C9A61C6E4A1u}},
      {"the fox",
       Text("The quick brown fox jumps over the lazy dog"),
       {0x1219D4DCDE6C8C83u, 0x53009A94D24CB2B1u}},
      {"0 to 255 counted to 5000 bytes",
       Counting(5000),
       {0xB5C7C947A4C82FF0u, 0xE7B7A44051500DE7u}},
      {"1 MiB of zeros", Bytes(1 << 20, 0), {0x0FF402D22B201466u, 0x138A2B4DCF315122u}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DigestOf(c.data), c.digest);
  }
}

// Every way of cutting an input of a few blocks into two pieces, and pieces
// of sizes that fall on and off the stripe and block edges, give the digest
// of the whole.
TEST(ContentDigest, PiecesGiveTheSameAsTheWhole) {
  const Bytes data = testing::RandomBytes(3 * ContentHasher::kBlockBytes + 100, 11);
  const std::span<const std::uint8_t> all(data);
  const ContentDigest whole = DigestOf(all);
  for (std::size_t cut = 0; cut <= data.size(); ++cut) {
    ContentHasher hasher;
    hasher.Update(all.first(cut));
    hasher.Update(all.subspan(cut));
    ASSERT_EQ(hasher.Finish(), whole) << "cut at " << cut;
  }
  for (const std::size_t piece : {1u, 7u, 63u, 64u, 65u, 1000u, 1024u, 1025u}) {
    ContentHasher hasher;
    for (std::size_t at = 0; at < data.size(); at += piece)
      hasher.Update(all.subspan(at, std::min(piece, data.size() - at)));
    EXPECT_EQ(hasher.Finish(), whole) << "pieces of " << piece;
    EXPECT_EQ(hasher.Length(), data.size());
  }
}

// Trailing zeros, which fill up the last stripe, still count: the length is
// part of the digest.
TEST(ContentDigest, TrailingZerosMakeADifferentDigest) {
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  for (std::size_t size = 0; size <= 2 * ContentHasher::kBlockBytes + 1; ++size) {
    const ContentDigest digest = DigestOf(Bytes(size, 0));
    EXPECT_TRUE(seen.insert({digest.low, digest.high}).second) << size << " zeros";
  }
}

// Each single-bit change of an input anywhere (first stripe, across blocks,
// the partial last stripe) gives a digest of its own, and changes about half
// of its 128 bits: no input bit is lost or only weakly mixed in.
TEST(ContentDigest, OneChangedBitChangesAboutHalfTheDigest) {
  Bytes data = testing::MixedBytes(2 * ContentHasher::kBlockBytes + 37, 3);
  const ContentDigest original = DigestOf(data);
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen{{original.low, original.high}};
  double changedBits = 0;
  std::size_t flips = 0;
  for (std::size_t byte = 0; byte < data.size(); byte += 3) {
    for (int bit = 0; bit < 8; ++bit) {
      data[byte] ^= static_cast<std::uint8_t>(1u << bit);
      const ContentDigest changed = DigestOf(data);
      data[byte] ^= static_cast<std::uint8_t>(1u << bit);
      ASSERT_TRUE(seen.insert({changed.low, changed.high}).second) << "byte " << byte;
      const int differing =
          std::popcount(changed.low ^ original.low) + std::popcount(changed.high ^ original.high);
      ASSERT_GE(differing, 32) << "byte " << byte << ", bit " << bit;
      changedBits += differing;
      ++flips;
    }
  }
  EXPECT_NEAR(changedBits / static_cast<double>(flips), 64.0, 1.0);
}

TEST(ContentDigest, StoredFormIsLowThenHighLittleEndian) {
  const ContentDigest digest{0x0807060504030201u, 0x100F0E0D0C0B0A09u};
  std::uint8_t stored[kContentDigestBytes];
  StoreContentDigest(stored, digest);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(stored[i], i + 1);
  EXPECT_EQ(LoadContentDigest(stored), digest);
}

}  // namespace
}  // namespace updater
