// The old file's suffix array against a plain sort of the suffixes, on
// texts that take induced sorting down each of its paths (repeats that
// need the reduced text sorted again, runs of one byte, one or two bytes),
// and its longest match against a search of every position and, among its
// places, the nearest one asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "sample_inputs.h"
#include "suffix_array.h"

namespace ybpack {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<std::uint32_t> SortedByComparison(const Bytes& text) {
  std::vector<std::uint32_t> order(text.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return std::lexicographical_compare(text.begin() + a, text.end(), text.begin() + b, text.end());
  });
  return order;
}

Bytes OverAlphabet(std::size_t size, unsigned letters, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes text(size);
  for (std::uint8_t& byte : text)
    byte = static_cast<std::uint8_t>(random() % letters);
  return text;
}

Bytes Periodic(std::size_t size, std::size_t period, std::size_t changeEvery) {
  Bytes text(size);
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<std::uint8_t>(i % period + (i % changeEvery == 0 ? 7 : 0));
  return text;
}

TEST(SuffixArray, OrdersEverySuffixAsAPlainSortDoes) {
  const struct {
    const char* name;
    Bytes text;
  } cases[] = {
      {"empty", {}},
      {"one byte", {42}},
      {"two bytes", {2, 1}},
      {"a run of one byte", Bytes(1000, 'a')},
      {"two letters", OverAlphabet(3000, 2, 1)},
      {"four letters", OverAlphabet(3000, 4, 2)},
      {"every byte value", updater::testing::RandomBytes(3000, 3)},
      {"a period of 3 with changes", Periodic(4000, 3, 97)},
      {"a period of 7 with changes", Periodic(4000, 7, 1001)},
      {"text", updater::testing::EnglishText(5000)},
      {"program-like", updater::testing::MixedBytes(8000, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SuffixArray array(c.text);
    const auto order = array.Order();
    EXPECT_EQ(std::vector<std::uint32_t>(order.begin(), order.end()), SortedByComparison(c.text));
  }
  // Many short texts over small alphabets: every shape of type sequence.
  for (std::uint32_t seed = 0; seed < 3000; ++seed) {
    const Bytes text = OverAlphabet(seed % 40, 1 + seed % 3, seed);
    const SuffixArray array(text);
    const auto order = array.Order();
    ASSERT_EQ(std::vector<std::uint32_t>(order.begin(), order.end()), SortedByComparison(text))
        << "seed " << seed;
  }
}

// With its buckets of every prefix size, including patterns shorter than
// the prefix and prefixes the text does not hold.
TEST(SuffixArray, LongestMatchIsTheLongestAtAnyPosition) {
  const Bytes text = updater::testing::MixedBytes(20000, 9);
  for (std::size_t prefixBytes = 1; prefixBytes <= 3; ++prefixBytes) {
    SCOPED_TRACE(prefixBytes);
    const SuffixArray array(text, prefixBytes);
    std::mt19937 random(5);
    for (int trial = 0; trial < 300; ++trial) {
      // A piece of the text, changed after a while, or bytes of its own.
      Bytes pattern;
      if (trial % 3 == 0) {
        pattern = OverAlphabet(1 + random() % 6, 256, random());
      } else {
        const std::size_t from = random() % text.size();
        pattern.assign(text.begin() + static_cast<std::ptrdiff_t>(from),
                       text.begin() + static_cast<std::ptrdiff_t>(
                                          std::min(text.size(), from + 1 + random() % 400)));
        if (trial % 3 == 1) pattern[random() % pattern.size()] ^= 0x81;
      }
      std::uint64_t longest = 0;
      for (std::size_t at = 0; at < text.size(); ++at) {
        std::uint64_t n = 0;
        while (n < pattern.size() && at + n < text.size() && text[at + n] == pattern[n])
          ++n;
        longest = std::max(longest, n);
      }
      const auto match = array.Longest(pattern);
      ASSERT_EQ(match.length, longest) << "trial " << trial;
      ASSERT_TRUE(std::equal(pattern.begin(),
                             pattern.begin() + static_cast<std::ptrdiff_t>(longest),
                             text.begin() + static_cast<std::ptrdiff_t>(match.position)));
    }
    EXPECT_EQ(array.Longest({}).length, 0u);
  }
  EXPECT_EQ(SuffixArray({}).Longest(text).length, 0u);
}

// A match that the text holds at up to kNearestLooked + 1 places (all of
// them within reach of wherever the search lands among them): Longest
// gives the one nearest `near`, however many there are.
TEST(SuffixArray, LongestMatchIsTheNearestOfItsPlaces) {
  const Bytes marker = OverAlphabet(12, 256, 77);
  for (const std::size_t places : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{20},
                                   SuffixArray::kNearestLooked + 1}) {
    SCOPED_TRACE(places);
    Bytes text = OverAlphabet(40000, 256, static_cast<std::uint32_t>(places));
    std::vector<std::uint64_t> at;
    for (std::size_t i = 0; i < places; ++i) {
      at.push_back(i * (text.size() / places) + 100);
      std::copy(marker.begin(), marker.end(),
                text.begin() + static_cast<std::ptrdiff_t>(at.back()));
    }
    const SuffixArray array(text);
    std::mt19937 random(3);
    for (int trial = 0; trial < 50; ++trial) {
      const std::uint64_t near = random() % text.size();
      const auto distance = [near](std::uint64_t p) { return p > near ? p - near : near - p; };
      std::uint64_t nearest = at.front();
      for (const std::uint64_t place : at)
        if (distance(place) < distance(nearest)) nearest = place;
      const auto match = array.Longest(marker, near);
      ASSERT_EQ(match.length, marker.size());
      EXPECT_EQ(distance(match.position), distance(nearest)) << "near " << near;
    }
  }
}

}  // namespace
}  // namespace ybpack
