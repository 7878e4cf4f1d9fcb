/*
 * Finds the longest run of an old file that matches the bytes at a place in a new one, by either
 * of two interchangeable matchers. The factory picks one from the file sizes and the caller's
 * options: suffix arrays over overlapping stretches of the old file, or a hash index of spaced
 * positions. Each builds its tables in its constructor, and searches then only read them. A result
 * is capped at kLongestLooked, and length 0 means no match.
 */
#include "old_matcher.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

#if YBPACK_THREADS
#include <mutex>
#include <thread>
#endif

#include "matching_bytes.h"
#include "old_index.h"
#include "suffix_array.h"

namespace ybpack {

namespace {

// The old file's suffix arrays, one for each of SuffixArrayParts(size)
// stretches of the file, built at once on several threads. Each stretch
// reaches kLongestLooked bytes into the next one, so every match up to
// that length lies whole in the array of the stretch it starts in: the
// longest match is the longest of the arrays' (the first array's of those
// as long), the same for any number of threads.
class SuffixArrayMatcher final : public OldMatcher {
 public:
  SuffixArrayMatcher(std::span<const std::uint8_t> old, unsigned threads, std::size_t parts) {
    if (parts == 0 || parts > kMostSuffixArrayParts) {
      throw std::invalid_argument("OldMatcher: 1 to 4 stretches of suffix array");
    }
    // Rounded up so that the stretches cover the whole file. In a tiny file a start could then
    // pass the end, hence the clamp: 5 bytes in 4 parts give stride 2 and starts 0, 2, 4 and 5,
    // the last stretch empty.
    const std::uint64_t stride = (old.size() + parts - 1) / parts;
    arrays_.resize(parts);
    for (std::size_t part = 0; part < parts; ++part)
      starts_.push_back(std::min<std::uint64_t>(old.size(), part * stride));
    const auto build = [&](std::size_t part) {
      const std::uint64_t end =
          std::min<std::uint64_t>(old.size(), starts_[part] + stride + kLongestLooked);
      arrays_[part].emplace(old.subspan(starts_[part], end - starts_[part]));
    };
#if YBPACK_THREADS
    if (threads > 1 && parts > 1) {
      std::vector<std::jthread> workers;
      std::exception_ptr failure;
      std::mutex failureLock;
      for (unsigned worker = 0; worker < std::min<std::size_t>(threads, parts); ++worker) {
        workers.emplace_back([&, worker] {
          // With 3 threads and 4 parts, worker 0 builds parts 0 and 3. An exception leaving a
          // thread would end the program, so the first one is kept for the constructor to rethrow.
          for (std::size_t part = worker; part < parts; part += threads) {
            try {
              build(part);
            } catch (...) {
              const std::lock_guard lock(failureLock);
              if (!failure) failure = std::current_exception();
            }
          }
        });
      }
      // Joins the threads, so that every build has ended before `failure` is read without the
      // lock.
      workers.clear();
      if (failure) std::rethrow_exception(failure);
      return;
    }
#endif
    (void)threads;
    for (std::size_t part = 0; part < parts; ++part)
      build(part);
  }

  Match Longest(const std::uint8_t* at, std::uint64_t available,
                std::uint64_t near) const override {
    const std::span<const std::uint8_t> pattern(
        at, static_cast<std::size_t>(std::min(available, kLongestLooked)));
    const auto distance = [near](std::uint64_t position) {
      return position > near ? position - near : near - position;
    };
    // The arrays are searched a step each in turn, so that their waits on
    // memory overlap.
    std::array<std::optional<SuffixArray::Search>, kMostSuffixArrayParts> searches;
    for (std::size_t part = 0; part < arrays_.size(); ++part)
      searches[part].emplace(*arrays_[part], pattern);
    for (bool searching = true; searching;) {
      searching = false;
      for (std::size_t part = 0; part < arrays_.size(); ++part) {
        if (searches[part]->Done()) continue;
        searches[part]->Step();
        searching = true;
      }
    }
    Match best;
    for (std::size_t part = 0; part < arrays_.size(); ++part) {
      const std::uint64_t start = starts_[part];
      // Each array counts from its own start, so `near` is shifted too: with start 1000, 1500
      // becomes 500 and 400 becomes 0. Shifting kAnywhere would turn it into an ordinary place.
      const auto found = searches[part]->Result(near == kAnywhere ? near
                                                : near > start    ? near - start
                                                                  : 0);
      const Match match{start + found.position, found.length};
      // Length decides first, then closeness to `near`; without `near`, the earlier array's match
      // stays.
      if (match.length > best.length ||
          (match.length == best.length && match.length != 0 && near != kAnywhere &&
           distance(match.position) < distance(best.position))) {
        best = match;
      }
    }
    return best;
  }

  bool MaySkip() const override {
    return true;
  }
  std::size_t Bytes() const override {
    std::size_t bytes = 0;
    for (const auto& array : arrays_)
      bytes += array->Bytes();
    return bytes;
  }

 private:
  std::vector<std::optional<SuffixArray>> arrays_;
  std::vector<std::uint64_t> starts_;
};

class BlockHashMatcher final : public OldMatcher {
 public:
  BlockHashMatcher(std::span<const std::uint8_t> old, unsigned threads)
      : old_(old), index_(old, threads) {}

  Match Longest(const std::uint8_t* at, std::uint64_t available,
                std::uint64_t /*near*/) const override {
    Match best;
    // Hashing reads kKeyBytes bytes at `at`, so a shorter rest cannot be looked up.
    if (available < OldIndex::kKeyBytes) return best;
    const std::uint64_t limit = std::min(available, kLongestLooked);
    const std::uint32_t* const bucket = index_.Bucket(at);
    // Ways fill from the front, so the first empty one ends the bucket.
    for (std::size_t way = 0; way < OldIndex::kWays && bucket[way] != OldIndex::kEmpty; ++way) {
      const std::uint64_t position = index_.Position(bucket[way]);
      const std::uint64_t length =
          MatchingBytes(old_.data() + position, at, std::min(old_.size() - position, limit));
      if (length > best.length) best = {position, length};
    }
    // Other keys can share the bucket: a place that agrees in only 5 bytes is such a collision,
    // not a match.
    return best.length >= OldIndex::kKeyBytes ? best : Match{};
  }

  bool MaySkip() const override { return false; }
  std::size_t Bytes() const override { return index_.Bytes(); }

 private:
  // A view that every search compares against, so the old file's bytes must outlive the matcher.
  std::span<const std::uint8_t> old_;
  OldIndex index_;
};

}  // namespace

// For an old file of 320 MiB, a new one of 5 MiB still gets suffix arrays and one of 4 MiB gets
// block hashing, which ignores `suffixArrayParts`. Zero parts means the number is chosen by size.
std::unique_ptr<OldMatcher> OldMatcher::For(std::span<const std::uint8_t> old,
                                            std::uint64_t newSize, unsigned threads,
                                            bool blockHashing, std::size_t suffixArrayParts) {
  if (old.size() <= kSuffixArrayLimit && newSize >= old.size() / kTinyNewShare && !blockHashing) {
    return std::make_unique<SuffixArrayMatcher>(
        old, threads, suffixArrayParts != 0 ? suffixArrayParts : SuffixArrayParts(old.size()));
  }
  return std::make_unique<BlockHashMatcher>(old, threads);
}

}  // namespace ybpack
