#include "suffix_array.h"

#include <algorithm>
#include <stdexcept>

#include "matching_bytes.h"

namespace ybpack {

namespace {

constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;

// Each suffix's type: S when it is smaller than the suffix after it, L when
// larger. The empty suffix at n (the sentinel, smaller than any other) is S.
class SuffixTypes {
 public:
  template <typename Char>
  SuffixTypes(const Char* text, std::uint32_t n) : bits_(n / 64 + 1, 0) {
    SetS(n);
    for (std::uint32_t i = n - 1; i-- > 0;) {
      if (text[i] < text[i + 1] || (text[i] == text[i + 1] && S(i + 1))) SetS(i);
    }
  }

  bool S(std::uint32_t i) const { return (bits_[i >> 6] >> (i & 63)) & 1; }
  // A left-most S: an S suffix after an L suffix.
  bool Lms(std::uint32_t i) const { return i > 0 && S(i) && !S(i - 1); }

 private:
  void SetS(std::uint32_t i) { bits_[i >> 6] |= std::uint64_t{1} << (i & 63); }

  std::vector<std::uint64_t> bits_;
};

// The first (or, with `ends`, one past the last) place of each character's
// bucket in the array.
template <typename Char>
void FindBuckets(const Char* text, std::uint32_t n, std::vector<std::uint32_t>& buckets,
                 bool ends) {
  std::fill(buckets.begin(), buckets.end(), 0);
  for (std::uint32_t i = 0; i < n; ++i)
    ++buckets[text[i]];
  std::uint32_t sum = 0;
  for (std::uint32_t& bucket : buckets) {
    const std::uint32_t count = bucket;
    sum += count;
    bucket = ends ? sum : sum - count;
  }
}

// From the S suffixes placed (left-most ones at least, at their buckets'
// ends), places every L suffix in order, then every S suffix in order.
template <typename Char>
void Induce(const Char* text, std::uint32_t n, const SuffixTypes& types, std::uint32_t* order,
            std::vector<std::uint32_t>& buckets) {
  FindBuckets(text, n, buckets, false);
  // The sentinel comes first; the suffix before it, n - 1, is L.
  order[buckets[text[n - 1]]++] = n - 1;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t j = order[i];
    if (j != kEmpty && j != 0 && !types.S(j - 1)) order[buckets[text[j - 1]]++] = j - 1;
  }
  FindBuckets(text, n, buckets, true);
  for (std::uint32_t i = n; i-- > 0;) {
    const std::uint32_t j = order[i];
    if (j != kEmpty && j != 0 && types.S(j - 1)) order[--buckets[text[j - 1]]] = j - 1;
  }
}

// Whether the stretches from left-most S suffixes a and b to the next ones
// are the same characters of the same types. A stretch that reaches the
// sentinel is like no other.
template <typename Char>
bool SameLmsStretch(const Char* text, std::uint32_t n, const SuffixTypes& types, std::uint32_t a,
                    std::uint32_t b) {
  for (std::uint32_t d = 0;; ++d) {
    if (a + d == n || b + d == n) return false;
    if (text[a + d] != text[b + d] || types.S(a + d) != types.S(b + d)) return false;
    if (d > 0) {
      const bool endA = types.Lms(a + d), endB = types.Lms(b + d);
      if (endA || endB) return endA && endB;
    }
  }
}

// The suffix array of text[0, n) over characters 0 to alphabet - 1 into
// order[0, n).
template <typename Char>
void SortSuffixes(const Char* text, std::uint32_t n, std::uint32_t alphabet, std::uint32_t* order) {
  if (n == 0) return;
  if (n == 1) {
    order[0] = 0;
    return;
  }
  const SuffixTypes types(text, n);
  std::vector<std::uint32_t> buckets(alphabet);

  // Sort the stretches between left-most S suffixes by inducing from them.
  std::fill(order, order + n, kEmpty);
  FindBuckets(text, n, buckets, true);
  for (std::uint32_t i = 1; i < n; ++i) {
    if (types.Lms(i)) order[--buckets[text[i]]] = i;
  }
  Induce(text, n, types, order, buckets);

  // The left-most S suffixes, in their stretches' order, to the front.
  std::uint32_t lmsCount = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (types.Lms(order[i])) order[lmsCount++] = order[i];
  }
  // Name each stretch by its rank among the distinct ones, each at half its
  // position behind the front (left-most S suffixes are 2 or more apart),
  // then the names in text order to the array's end: the reduced text.
  std::fill(order + lmsCount, order + n, kEmpty);
  std::uint32_t names = 0;
  std::uint32_t previous = kEmpty;
  for (std::uint32_t i = 0; i < lmsCount; ++i) {
    const std::uint32_t position = order[i];
    if (previous == kEmpty || !SameLmsStretch(text, n, types, previous, position)) ++names;
    previous = position;
    order[lmsCount + position / 2] = names - 1;
  }
  std::uint32_t* const reduced = order + n - lmsCount;
  for (std::uint32_t i = n, to = n; i-- > lmsCount;) {
    if (order[i] != kEmpty) order[--to] = order[i];
  }

  // The left-most S suffixes in order: by sorting the reduced text, unless
  // every name is distinct.
  if (names < lmsCount) {
    buckets = {};
    SortSuffixes(reduced, lmsCount, names, order);
  } else {
    for (std::uint32_t i = 0; i < lmsCount; ++i)
      order[reduced[i]] = i;
  }
  for (std::uint32_t i = 1, to = 0; i < n; ++i) {
    if (types.Lms(i)) reduced[to++] = i;
  }
  for (std::uint32_t i = 0; i < lmsCount; ++i)
    order[i] = reduced[order[i]];

  // Every suffix, induced from them placed at their buckets' ends.
  buckets.assign(alphabet, 0);
  std::fill(order + lmsCount, order + n, kEmpty);
  FindBuckets(text, n, buckets, true);
  for (std::uint32_t i = lmsCount; i-- > 0;) {
    const std::uint32_t position = order[i];
    order[i] = kEmpty;
    order[--buckets[text[position]]] = position;
  }
  Induce(text, n, types, order, buckets);
}

}  // namespace

SuffixArray::SuffixArray(std::span<const std::uint8_t> text, std::size_t prefixBytes)
    : text_(text), prefixBytes_(prefixBytes) {
  if (text.size() > kMostBytes) throw std::length_error("SuffixArray: text too large");
  order_.resize(text.size());
  SortSuffixes(text.data(), static_cast<std::uint32_t>(text.size()), 256, order_.data());
  // The sorted suffixes' prefix keys rise with them (a suffix shorter than
  // the prefix sorts first among those it begins), so each bucket's start
  // is the count of the suffixes with smaller keys.
  bucketStarts_.assign((std::size_t{1} << (8 * prefixBytes_)) + 1, 0);
  for (std::size_t i = 0; i < text.size(); ++i)
    ++bucketStarts_[PrefixKey(text.data() + i, text.size() - i) + 1];
  for (std::size_t key = 1; key < bucketStarts_.size(); ++key)
    bucketStarts_[key] += bucketStarts_[key - 1];
}

std::uint32_t SuffixArray::PrefixKey(const std::uint8_t* at, std::size_t available) const {
  std::uint32_t key = 0;
  for (std::size_t i = 0; i < prefixBytes_; ++i)
    key = key << 8 | (i < available ? at[i] : 0);
  return key;
}

SuffixArray::Search::Search(const SuffixArray& array, std::span<const std::uint8_t> pattern)
    : array_(array), pattern_(pattern) {
  if (array.order_.empty() || pattern.empty()) {
    done_ = true;
    return;
  }
  high_ = array.order_.size() - 1;
  if (pattern.size() >= array.prefixBytes_) {
    const std::uint32_t key = array.PrefixKey(pattern.data(), pattern.size());
    if (array.bucketStarts_[key] < array.bucketStarts_[key + 1]) {
      low_ = array.bucketStarts_[key];
      high_ = array.bucketStarts_[key + 1] - 1;
    }
  }
  lowCommon_ = CommonFrom(array.order_[low_], 0);
  highCommon_ = CommonFrom(array.order_[high_], 0);
  Settle();
}

std::uint64_t SuffixArray::Search::CommonFrom(std::uint32_t position, std::uint64_t skip) const {
  const std::span<const std::uint8_t> text = array_.text_;
  return skip +
         MatchingBytes(text.data() + position + skip, pattern_.data() + skip,
                       std::min<std::uint64_t>(text.size() - position, pattern_.size()) - skip);
}

// Once the bounds are next to each other, the match is the bound that
// shares more.
void SuffixArray::Search::Settle() {
  if (done_ || high_ - low_ > 1) return;
  found_ = lowCommon_ >= highCommon_ ? low_ : high_;
  length_ = std::max(lowCommon_, highCommon_);
  done_ = true;
}

void SuffixArray::Search::Step() {
  const std::span<const std::uint32_t> order = array_.order_;
  const std::span<const std::uint8_t> text = array_.text_;
  const std::size_t middle = low_ + (high_ - low_) / 2;
  // Whichever way this step goes, the next compares the text at one of
  // two places of the array, and the one after reads one of four: they
  // are fetched while this one is compared (the two fetched by the step
  // before).
  const std::size_t lower = low_ + (middle - low_) / 2, upper = middle + (high_ - middle) / 2;
  const std::uint64_t skip = std::min(lowCommon_, highCommon_);  // common to every suffix between
  for (const std::size_t next : {lower, upper}) {
    __builtin_prefetch(text.data() + std::min<std::uint64_t>(order[next] + skip, text.size()));
  }
  for (const std::size_t after : {low_ + (lower - low_) / 2, lower + (middle - lower) / 2,
                                  middle + (upper - middle) / 2, upper + (high_ - upper) / 2}) {
    __builtin_prefetch(&order[after]);
  }
  const std::uint32_t position = order[middle];
  const std::uint64_t common = CommonFrom(position, skip);
  if (common == pattern_.size()) {
    found_ = middle;
    length_ = common;
    done_ = true;
    return;
  }
  if (position + common == text.size() || text[position + common] < pattern_[common]) {
    low_ = middle;
    lowCommon_ = common;
  } else {
    high_ = middle;
    highCommon_ = common;
  }
  Settle();
}

SuffixArray::Match SuffixArray::Search::Result(std::uint64_t near) const {
  if (array_.order_.empty() || pattern_.empty()) return {};
  return {array_.Nearest(pattern_.first(static_cast<std::size_t>(length_)), found_, near), length_};
}

SuffixArray::Match SuffixArray::Longest(std::span<const std::uint8_t> pattern,
                                        std::uint64_t near) const {
  Search search(*this, pattern);
  while (!search.Done())
    search.Step();
  return search.Result(near);
}

// The suffixes that share the match are next to each other in the array:
// of those within kNearestLooked of `found` either way, the place nearest
// `near`.
std::uint64_t SuffixArray::Nearest(std::span<const std::uint8_t> match, std::size_t found,
                                   std::uint64_t near) const {
  const auto distance = [near](std::uint64_t position) {
    return position > near ? position - near : near - position;
  };
  const auto shares = [&](std::size_t index) {
    const std::uint32_t position = order_[index];
    return text_.size() - position >= match.size() &&
           MatchingBytes(text_.data() + position, match.data(), match.size()) == match.size();
  };
  // The suffixes that share it are one run of the array, so where it ends
  // is found by bisection between one that shares it (`in`) and one that
  // does not (`out`).
  const auto runEnd = [&](std::size_t in, std::size_t out) {
    while (in + 1 != out && in != out + 1) {
      const std::size_t middle = in < out ? in + (out - in) / 2 : out + (in - out + 1) / 2;
      (shares(middle) ? in : out) = middle;
    }
    return in;
  };
  // The last one that shares it from `found` towards `farthest`.
  const auto reach = [&](std::size_t farthest) {
    if (farthest == found) return found;
    const std::size_t next = farthest > found ? found + 1 : found - 1;
    if (!shares(next)) return found;
    if (next == farthest || shares(farthest)) return farthest;
    return runEnd(next, farthest);
  };
  std::uint64_t best = order_[found];
  if (near == kAnywhere || match.size() == 0 || match.size() > kNearestLongest) return best;
  const std::size_t last = reach(std::min(order_.size() - 1, found + kNearestLooked));
  for (std::size_t i = found + 1; i <= last; ++i) {
    if (distance(order_[i]) < distance(best)) best = order_[i];
  }
  const std::size_t first = reach(found - std::min(found, kNearestLooked));
  for (std::size_t i = found; i > first; --i) {
    if (distance(order_[i - 1]) < distance(best)) best = order_[i - 1];
  }
  return best;
}

}  // namespace ybpack
