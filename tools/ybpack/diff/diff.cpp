#include "diff.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#if YBPACK_THREADS
#include <thread>
#endif

#include "content_digest.h"
#include "diff_parser.h"
#include "lz_parser.h"
#include "matching_bytes.h"
#include "old_matcher.h"
#include "parallel_parts.h"
#include "patch_writer.h"
#include "thread_count.h"

namespace ybpack {

namespace {

// The parse by cost copies around each difference (a run of differing
// bytes) in an aligned run and codes its bytes as literals: this many bytes
// or more for each (1.7 to 2 on every pair measured), where the approximate
// parse codes them through the address model. An approximate stretch of no
// more than this for each difference its aligned runs hold (on programs:
// 0.3 to 0.8) is smaller than the parse by cost could make, which is not
// run; on archives of code and text it is 5 times that or more.
constexpr std::uint64_t kLzBytesPerDifference = 1;

// The parse by cost gives up once the models' prices of its spans come
// to more than the approximate stretch and a kLzGiveUpShare-th of it: what
// it codes stays within 3 % of those prices on every pair measured, so it
// could no longer win.
constexpr std::uint64_t kLzGiveUpShare = 8;

// The differences within the aligned runs of `ops`, which cover the new
// file from `begin`.
std::uint64_t Differences(const DiffOps& ops, std::span<const std::uint8_t> oldFile,
                          std::span<const std::uint8_t> newFile, std::uint64_t begin) {
  std::uint64_t differences = 0;
  std::uint64_t at = begin;
  for (const DiffOp& op : ops) {
    if (op.kind == DiffOp::Kind::Aligned && op.from < oldFile.size()) {
      const std::uint8_t* const old = oldFile.data() + op.from;
      const std::uint8_t* const now = newFile.data() + at;
      const std::uint64_t length = std::min<std::uint64_t>(op.length, oldFile.size() - op.from);
      for (std::uint64_t i = MatchingBytes(old, now, length); i < length;
           i += MatchingBytes(old + i, now + i, length - i)) {
        ++differences;
        while (i < length && old[i] != now[i])
          ++i;
      }
    }
    at += op.length;
  }
  return differences;
}

// The parse is chosen stretch by stretch of a part, each of up to this
// many bytes coded both ways from the same state of the models: a part
// holds stretches where one way wins and stretches where the other does
// (a program's code and its data, the kinds of entry of an archive).
// Measured against one choice for the whole part, the patch of a large
// program (`node`) is 3.3 % smaller and that of a tar of many small files
// 4 %; the other archives measured stay within 0.1 %.
constexpr std::uint64_t kParseChoiceStretch = std::uint64_t{1} << 20;

// What a segment coded one way costs the player, in thousandths of a byte
// downloaded at 10 MB/s (0.1 ns each): its bytes, and the new bytes the
// decoder takes through a model, a step each (differences and literals,
// some 15 ns each). The approximate parse codes many more bytes as
// differences than the parse by cost codes as literals: judged by bytes
// alone, `node`'s patch is 1.3 % smaller but takes 14 % longer to apply.
constexpr std::uint64_t kByteWait = 1000;
constexpr std::uint64_t kModelledByteWait = 150;
std::uint64_t PlayersWait(const PatchWriter& writer) {
  return writer.Bytes() * kByteWait + writer.ModelledBytes() * kModelledByteWait;
}

// A segment that copies from before its start is decoded once the segments
// before it are written, on its own: on two threads, the player waits about
// half its decoding more. Its decoding: its modelled bytes, and some 0.6 ns
// for every byte it makes (measured on the 1 GiB data pair, whose segments
// are mostly copies). Without this, a stretch's copy of a few earlier new
// bytes made almost every segment of that pair copy from before its start,
// and its patch, 4 % smaller, took twice as long to apply.
constexpr std::uint64_t kDecodedByteWait = 6;
std::uint64_t DecodedAloneWait(const PatchWriter& writer, std::uint64_t size) {
  return (writer.ModelledBytes() * kModelledByteWait + size * kDecodedByteWait) / 2;
}

// The operations of a parse that covers a part, in stretches: each one's
// operations cut where they cross its end.
class OpsInStretches {
 public:
  explicit OpsInStretches(const DiffOps& ops) : ops_(ops) {}

  DiffOps Next(std::uint64_t length) {
    DiffOps taken;
    while (length != 0 && next_ < ops_.size()) {
      const DiffOp& op = ops_[next_];
      const std::uint64_t piece = std::min(op.length - into_, length);
      const bool fromOld = op.kind == DiffOp::Kind::Aligned || op.kind == DiffOp::Kind::OldCopy;
      taken.push_back({op.kind, fromOld ? op.from + into_ : op.from, piece});
      into_ += piece;
      length -= piece;
      if (into_ == op.length) {
        ++next_;
        into_ = 0;
      }
    }
    return taken;
  }

 private:
  const DiffOps& ops_;
  std::size_t next_ = 0;
  std::uint64_t into_ = 0;
};

// A part of the new file as a segment, each stretch parsed both ways (by
// approximate matches, which win where code moved and its addresses
// changed, and by cost over both files, which wins where much is new), the
// one the player waits less for kept (PlayersWait); then the whole part by
// approximate matches, where that makes a segment that need not wait for
// the ones before it and the player waits no more for it. The parse by
// cost is left out, or stopped, where it could not be smaller.
PatchSegment CodePart(const OldMatcher* matcher, const NewFilePast& past, std::size_t part,
                      updater::RandomAccessReader& oldReader, std::span<const std::uint8_t> oldFile,
                      std::span<const std::uint8_t> newFile, std::uint64_t begin,
                      std::uint64_t size, int tableBits, std::uint64_t stretchSize) {
  const std::uint64_t end = begin + size;
  PatchWriter writer(oldReader, newFile, begin, size, tableBits);
  if (matcher != nullptr) {
    const DiffOps ops = ParseDiffPart(*matcher, oldFile, newFile, begin, end);
    OpsInStretches stretches(ops);
    for (std::uint64_t from = begin; from < end;) {
      const std::uint64_t to = std::min(end, from + stretchSize);
      const DiffOps stretch = stretches.Next(to - from);
      PatchWriter approximate(writer);
      approximate.Write(stretch);
      const std::uint64_t approximateBytes = approximate.Bytes() - writer.Bytes();
      const bool byCost =
          approximateBytes > Differences(stretch, oldFile, newFile, from) * kLzBytesPerDifference &&
          WriteLzPart(*matcher, past, part, oldFile, newFile, from, to, writer,
                      approximateBytes + approximateBytes / kLzGiveUpShare) &&
          PlayersWait(writer) < PlayersWait(approximate);
      if (!byCost) writer = std::move(approximate);
      from = to;
    }
    // The whole part parsed by approximate matches never copies from
    // before it: it stays the segment where the stretches' choice reaches
    // back for less than the segment's decoding on its own costs, and
    // saves an eighth of the segment or less. (Whether a segment decodes
    // alone depends on its neighbours too: the last one of a file is often
    // alone anyway. Bounded so, the tar of small icons keeps its stretches'
    // choice, 2,912 bytes against 3,728.)
    if (writer.Reach() != 0) {
      PatchWriter whole(oldReader, newFile, begin, size, tableBits);
      whole.Write(ops);
      if (whole.Bytes() <= writer.Bytes() + writer.Bytes() / 8 &&
          PlayersWait(whole) <= PlayersWait(writer) + DecodedAloneWait(writer, size)) {
        writer = std::move(whole);
      }
    }
  }
  if (writer.Produced() != end) {
    throw std::logic_error("MakePatch: the operations do not cover the part");
  }
  return writer.FinishSegment();
}

}  // namespace

std::vector<std::uint8_t> MakePatch(std::span<const std::uint8_t> oldFile,
                                    std::span<const std::uint8_t> newFile, const DiffOptions& given,
                                    BlockCosts* costs) {
  DiffOptions options = given;
  if (options.partSize == 0) options.partSize = DiffPartSizeFor(newFile.size());
  if (options.parseChoiceStretch == 0) options.parseChoiceStretch = kParseChoiceStretch;
  RequireThreadCount(options.threads);
  if (!std::has_single_bit(options.partSize) ||
      !updater::IsPatchSegmentBits(std::countr_zero(options.partSize))) {
    throw std::invalid_argument(
        "MakePatch: the part size must be a power of two from 4 KiB to 16 MiB");
  }
  const int segmentBits = std::countr_zero(options.partSize);
  const int tableBits =
      updater::PatchTableBitsFor(std::min<std::uint64_t>(newFile.size(), options.partSize));
  updater::ContentDigest oldDigest, newDigest;
  const auto takeDigests = [&] {
    oldDigest = updater::DigestOf(oldFile);
    newDigest = updater::DigestOf(newFile);
  };
  // An empty new file needs no matcher at all.
  std::unique_ptr<OldMatcher> matcher;
  const auto buildMatcher = [&] {
    if (!newFile.empty()) {
      matcher = OldMatcher::For(oldFile, newFile.size(), options.threads, options.blockHashing,
                                options.suffixArrayParts);
    }
  };
#if YBPACK_THREADS
  // The digests are taken on a thread of their own while the matcher is built.
  std::jthread digests(takeDigests);
  buildMatcher();
  digests.join();
#else
  takeDigests();
  buildMatcher();
#endif

  // Each part is a segment of the patch: parsed and coded on its own, on
  // the pipeline's threads; the segments wait in their slots until the end.
  updater::MemoryReader oldReader(oldFile);
  const NewFilePast past(newFile, options.partSize);
  const std::uint64_t parts = updater::PatchSegmentCount(newFile.size(), segmentBits);
  std::vector<PatchSegment> segments(parts);
  ParsePartsInOrder(
      parts, options.threads,
      [&](std::size_t part) {
        const std::uint64_t begin = part * options.partSize;
        const std::uint64_t end = std::min<std::uint64_t>(newFile.size(), begin + options.partSize);
        segments[part] = CodePart(matcher.get(), past, part, oldReader, oldFile, newFile, begin,
                                  end - begin, tableBits, options.parseChoiceStretch);
        return TokenList{};
      },
      [](const TokenList&) {});
  if (costs != nullptr) {
    // Segments start on block boundaries: their blocks follow each other.
    costs->clear();
    for (const PatchSegment& segment : segments) {
      costs->insert(costs->end(), segment.costs.begin(), segment.costs.end());
    }
  }
  return AssemblePatch({.tableBits = tableBits,
                        .segmentBits = segmentBits,
                        .oldSize = oldFile.size(),
                        .oldDigest = oldDigest,
                        .newSize = newFile.size(),
                        .newDigest = newDigest},
                       segments);
}

}  // namespace ybpack
