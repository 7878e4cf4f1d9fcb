// Patches: the diff and the decoder together on pairs of every kind, the
// decoder on damaged and hostile patches and on wrong old files, and old
// files beyond 4 GiB read through a reader that makes them up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "byte_sink.h"
#include "content_digest.h"
#include "diff.h"
#include "errors.h"
#include "guarded_memory.h"
#include "large_old_file.h"
#include "old_matcher.h"
#include "patch_decoder.h"
#include "patch_fixtures.h"
#include "patch_format.h"
#include "patch_model.h"
#include "patch_writer.h"
#include "random_access_reader.h"
#include "range_encoder.h"
#include "sample_inputs.h"

namespace updater {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Concat;
using testing::Program;
using testing::Records;
using testing::ShrunkReader;
using testing::Slice;
using ybpack::DiffOp;

Bytes Apply(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> oldFile,
            unsigned threads = 1) {
  const testing::GuardedBytes guarded(patch);
  MemoryReader old(oldFile);
  VectorSink sink;
  ApplyPatch(guarded.Bytes(), old, sink, {.threads = threads});
  return std::move(sink.Bytes());
}

struct Pair {
  const char* name;
  Bytes oldFile;
  Bytes newFile;
};

std::vector<Pair> Pairs() {
  const Bytes records = Records(0, 3000, "a");
  const Bytes data = testing::MixedBytes(150000, 3);
  Bytes changedData = data;
  for (std::size_t at = 1000; at < changedData.size(); at += 9973)
    changedData[at] ^= 0x5A;
  Bytes zeros(1 << 20, 0), zerosChanged = zeros;
  zerosChanged[300000] = 1;
  zerosChanged[900000] = 2;
  return {
      {"records inserted", records,
       Concat({Slice(records, 0, 50000), Records(9000, 40, "b"), Slice(records, 50000, 40000),
               Records(9100, 3, "c"), Slice(records, 90000, records.size() - 90000)})},
      {"records removed", records,
       Concat({Slice(records, 0, 30000), Slice(records, 31234, 40000),
               Slice(records, 90000, records.size() - 90000)})},
      {"records changed", data, changedData},
      {"addresses shifted in a program", Program(0, 0), Program(48, 90000)},
      {"blocks moved and repeated", data,
       Concat({Slice(data, 100000, 50000), Slice(data, 0, 100000), Slice(data, 20000, 5000)})},
      {"identical", data, data},
      {"empty old", {}, data},
      {"empty new", data, {}},
      {"both empty", {}, {}},
      {"zeros with two bytes changed", zeros, zerosChanged},
      {"new bytes unlike the old", data, testing::RandomBytes(70000, 9)},
      {"one byte", {'a'}, {'b'}},
  };
}

// The old file is read in pieces of at most kOldReadPiece, each told to the
// caller with its place and its bytes.
TEST(Patch, EveryReadOfTheOldFileIsToldWithItsBytes) {
  const Bytes oldFile = Program(0, 0);
  const Bytes newFile = Program(48, 90000);
  const Bytes patch = ybpack::MakePatch(oldFile, newFile, {});
  MemoryReader old(oldFile);
  VectorSink sink;
  std::uint64_t told = 0;
  const auto oldRead = [&](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    ASSERT_LE(bytes.size(), kOldReadPiece);
    ASSERT_LE(offset + bytes.size(), oldFile.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), oldFile.begin() + offset)) << offset;
    told += bytes.size();
  };
  ApplyPatch(patch, old, sink, {.oldRead = oldRead});
  EXPECT_EQ(sink.Bytes(), newFile);
  EXPECT_GT(told, 0u);
}

// Every pair comes back byte for byte from its patch, which records both
// files' sizes and digests, and is the same on one thread or two, in whole
// parts or in short ones that cut copies at their edges.
TEST(Patch, RoundTripsOnPairsOfEveryKind) {
  for (const Pair& pair : Pairs()) {
    SCOPED_TRACE(pair.name);
    const Bytes patch = ybpack::MakePatch(pair.oldFile, pair.newFile, {});
    EXPECT_EQ(Apply(patch, pair.oldFile), pair.newFile);
    const PatchHeader header = ReadPatchHeader(patch);
    EXPECT_EQ(header.oldSize, pair.oldFile.size());
    EXPECT_EQ(header.oldDigest, DigestOf(pair.oldFile));
    EXPECT_EQ(header.newSize, pair.newFile.size());
    EXPECT_EQ(header.newDigest, DigestOf(pair.newFile));
    MemoryReader old(pair.oldFile);
    EXPECT_EQ(DigestOldFile(old), header.oldDigest);

    // In segments of 4 and 64 KiB, the patch is the same made on one
    // thread or two, and rebuilds the file decoded on one, two or three.
    for (const std::uint64_t part : {std::uint64_t{4096}, std::uint64_t{65536}}) {
      const Bytes oneThread = ybpack::MakePatch(pair.oldFile, pair.newFile, {1, part});
      EXPECT_EQ(ybpack::MakePatch(pair.oldFile, pair.newFile, {2, part}), oneThread);
      for (const unsigned threads : {1u, 2u, 3u})
        EXPECT_EQ(Apply(oneThread, pair.oldFile, threads), pair.newFile) << part << " " << threads;
    }
    const Bytes hashed =
        ybpack::MakePatch(pair.oldFile, pair.newFile, {.threads = 2, .blockHashing = true});
    EXPECT_EQ(Apply(hashed, pair.oldFile), pair.newFile) << "block hashing";
    // The suffix array in stretches (as for old files of 64 MiB and more):
    // the same patch on one thread or three.
    const Bytes stretched = ybpack::MakePatch(pair.oldFile, pair.newFile, {.suffixArrayParts = 3});
    EXPECT_EQ(ybpack::MakePatch(pair.oldFile, pair.newFile, {.threads = 3, .suffixArrayParts = 3}),
              stretched);
    EXPECT_EQ(Apply(stretched, pair.oldFile), pair.newFile) << "suffix array in stretches";
    // The parse chosen for each 4 KiB of a part: both ways meet within a
    // segment, and the parse by cost starts within it.
    const ybpack::DiffOptions byStretches{.partSize = 65536, .parseChoiceStretch = 4096};
    const Bytes mixed = ybpack::MakePatch(pair.oldFile, pair.newFile, byStretches);
    EXPECT_EQ(Apply(mixed, pair.oldFile, 2), pair.newFile) << "parse chosen by stretches";
  }
}

// Where one part holds a program whose addresses moved (the approximate
// parse wins) and new text that repeats (the parse by cost wins), choosing
// the parse for each stretch makes a smaller patch than either for the
// whole part.
TEST(Patch, EachStretchOfAPartTakesTheParseThatWinsThere) {
  const Bytes text = Records(0, 2000, "new");
  const Bytes oldFile = Program(0, 0);
  const Bytes newFile = Concat({Program(48, 90000), text, text, text});
  const auto patchBy = [&](std::uint64_t stretch) {
    const Bytes patch = ybpack::MakePatch(oldFile, newFile, {.parseChoiceStretch = stretch});
    EXPECT_EQ(Apply(patch, oldFile), newFile) << stretch;
    return patch.size();
  };
  const std::size_t wholePart = patchBy(std::uint64_t{16} << 20);
  const std::size_t byStretches = patchBy(65536);
  EXPECT_LT(byStretches, wholePart - wholePart / 20);
}

// A segment that copies from before its start waits for the segments
// before it: where such copies would save a few bytes of a segment, it is
// coded so as to need only its own part; where they save more than an
// eighth of it, it copies.
TEST(Patch, SegmentsCopyFromBeforeTheirStartOnlyWhereThatPays) {
  constexpr std::size_t kPart = std::size_t{1} << 20;
  const Bytes oldFile = testing::RandomBytes(2 * kPart, 11);
  const Bytes earlier = testing::RandomBytes(40000, 12);
  struct Case {
    const char* name;
    std::size_t repeated;  // bytes of `earlier` repeated in the second part
    bool reaches;
  };
  // The second segment codes 500 new bytes of its own, and the repeated
  // ones unless it copies them: 40 bytes are less than an eighth of it.
  for (const Case& c : {Case{"a few bytes repeated", 40, false},
                        Case{"more than an eighth of the segment repeated", 300, true},
                        Case{"a long stretch repeated", 40000, true}}) {
    SCOPED_TRACE(c.name);
    // The first part: old bytes and new ones; the second: new bytes of
    // its own, some of the first part's again, and old bytes.
    const Bytes newFile = Concat({Slice(oldFile, 0, 20000), earlier,
                                  Slice(oldFile, 20000, kPart - 20000 - earlier.size()),
                                  testing::RandomBytes(500, 13), Slice(earlier, 0, c.repeated),
                                  Slice(oldFile, kPart, 600000)});
    const Bytes patch = ybpack::MakePatch(oldFile, newFile, {.partSize = kPart});
    EXPECT_EQ(Apply(patch, oldFile, 2), newFile);
    const std::uint64_t secondReach =
        LoadLE64(patch.data() + kPatchHeaderSize + kSegmentEntryBytes + 16);
    EXPECT_EQ(secondReach != 0, c.reaches) << secondReach;
  }
}

// A copy of a writer (a stretch is coded two ways from one state) carries
// every model, stream and move: the original and the copy code what
// follows alike. What follows uses what came before: text of the same
// kind, differences in a program whose addresses moved (from within a
// field), and a copy at the last distance.
TEST(Patch, CopiedWriterCodesWhatFollowsAsTheOriginal) {
  const Bytes text = Records(0, 300, "x");
  const Bytes moreText = Records(300, 300, "x");
  const Bytes oldFile = Program(0, 0);
  const Bytes program = Program(48, 1000);
  const Bytes newFile = Concat({text, text, program, moreText, text});
  MemoryReader old(oldFile);
  ybpack::PatchWriter original(old, newFile);
  original.Write({{DiffOp::Kind::Literals, 0, text.size()},
                  {DiffOp::Kind::NewCopy, text.size(), text.size()},
                  {DiffOp::Kind::Aligned, 0, 1000},
                  {DiffOp::Kind::Literals, 0, 48},
                  {DiffOp::Kind::Aligned, 1000, 58990}});
  ybpack::PatchWriter copy(original);
  const ybpack::DiffOps rest = {{DiffOp::Kind::Aligned, 59990, oldFile.size() - 59990},
                                {DiffOp::Kind::Literals, 0, moreText.size()},
                                {DiffOp::Kind::NewCopy, text.size(), text.size()}};
  copy.Write(rest);
  original.Write(rest);
  const ybpack::PatchSegment fromOriginal = original.FinishSegment();
  const ybpack::PatchSegment fromCopy = copy.FinishSegment();
  EXPECT_EQ(fromCopy.coded, fromOriginal.coded);
  EXPECT_EQ(fromCopy.stored, fromOriginal.stored);
  EXPECT_EQ(fromCopy.reach, fromOriginal.reach);
}

// What a patch is for: a small change makes a small patch, whatever the
// file's size, and unchanged files cost next to nothing; also where the
// matches come from the block-hashing index of large old files.
TEST(Patch, SizeFollowsTheChangeNotTheFile) {
  for (const Pair& pair : Pairs()) {
    const std::string name = pair.name;
    if (name == "new bytes unlike the old" || name.find("empty") != std::string::npos) continue;
    SCOPED_TRACE(name);
    for (const bool blockHashing : {false, true}) {
      // Block hashing finds only matches that hold a whole indexed block
      // (23 bytes); the shifted program agrees for 12 bytes at a time.
      if (blockHashing && name == "addresses shifted in a program") continue;
      const Bytes patch =
          ybpack::MakePatch(pair.oldFile, pair.newFile, {.blockHashing = blockHashing});
      EXPECT_LT(patch.size(), kPatchHeaderSize + pair.newFile.size() / 20 + 64) << blockHashing;
    }
  }
}

// The suffix array in stretches finds every match that one array of the
// whole file finds, as long (up to the longest looked for), those across
// the stretches' edges too.
TEST(Patch, SuffixArrayInStretchesFindsTheSameMatches) {
  const Bytes oldFile = Concat({testing::MixedBytes(100000, 6), testing::EnglishText(50000)});
  const auto whole = ybpack::OldMatcher::For(oldFile, oldFile.size(), 1, false, 1);
  const auto stretched = ybpack::OldMatcher::For(oldFile, oldFile.size(), 2, false, 3);
  const std::size_t edge = (oldFile.size() + 2) / 3;
  for (std::size_t at = 0; at + 300 <= oldFile.size(); at += 977) {
    for (const std::size_t from : {at, edge - 150 + at % 100}) {
      Bytes pattern = Slice(oldFile, from, 300);
      pattern[200] ^= 0x5A;
      const auto one = whole->Longest(pattern.data(), pattern.size());
      const auto three = stretched->Longest(pattern.data(), pattern.size());
      EXPECT_EQ(three.length, one.length) << from;
      EXPECT_TRUE(std::equal(pattern.begin(), pattern.begin() + three.length,
                             oldFile.begin() + three.position))
          << from;
    }
  }
}

// A new file much smaller than the old one costs no suffix array of the
// old file: block hashing finds its matches (4 bytes a step, not a byte);
// a tiny new file that the old file holds still makes a tiny patch.
TEST(Patch, TinyNewFileCostsNoSuffixArray) {
  const Bytes oldFile = testing::MixedBytes(1 << 20, 6);
  const auto tiny = ybpack::OldMatcher::For(oldFile, 1000, 1);
  EXPECT_FALSE(tiny->MaySkip());
  EXPECT_LT(tiny->Bytes(), oldFile.size());
  EXPECT_TRUE(ybpack::OldMatcher::For(oldFile, oldFile.size() / 2, 1)->MaySkip());
  const Bytes newFile = Slice(oldFile, 300000, 8000);
  const Bytes patch = ybpack::MakePatch(oldFile, newFile, {});
  EXPECT_EQ(Apply(patch, oldFile), newFile);
  EXPECT_LT(patch.size(), kPatchHeaderSize + newFile.size() / 20);
}

// After a long stretch of new bytes, where the parser's searches found
// nothing for a while, the old file is found again at once, with either
// matcher.
TEST(Patch, OldFileIsFoundAgainAfterALongInsertion) {
  const Bytes data = testing::MixedBytes(300000, 4);
  const Bytes inserted = testing::RandomBytes(60000, 12);
  const Bytes newFile = Concat({Slice(data, 0, 100000), inserted, Slice(data, 100000, 200000)});
  for (const bool blockHashing : {false, true}) {
    const Bytes patch = ybpack::MakePatch(data, newFile, {.blockHashing = blockHashing});
    EXPECT_EQ(Apply(patch, data), newFile);
    EXPECT_LT(patch.size(), inserted.size() + 500) << blockHashing;
  }
}

// New bytes that the old file does not hold are carried once, however
// often the new file repeats them.
TEST(Patch, NewBytesThatRepeatAreCarriedOnce) {
  const Bytes data = testing::MixedBytes(150000, 3);
  const Bytes added = testing::RandomBytes(20000, 11);
  const Bytes newFile = Concat({Slice(data, 0, 70000), added, Slice(data, 70000, 80000), added,
                                added, testing::EnglishText(500), added});
  const Bytes patch = ybpack::MakePatch(data, newFile, {});
  EXPECT_EQ(Apply(patch, data), newFile);
  EXPECT_LT(patch.size(), added.size() + 1000);
}

// ---- Damaged and hostile patches ----

// A patch made from operations as given, under a header as given: what a
// hostile patch can say.
struct Crafted {
  Bytes oldFile = testing::MixedBytes(5000, 1);
  Bytes newFile = testing::MixedBytes(3000, 2);
  std::vector<ybpack::DiffOps> ops;
  PatchHeader header{.oldSize = 5000, .newSize = 3000};

  Bytes Make() const {
    MemoryReader old(oldFile);
    ybpack::PatchWriter writer(old, newFile);
    for (const ybpack::DiffOps& stretch : ops)
      writer.Write(stretch);
    PatchHeader fields = header;
    if (fields.oldDigest == ContentDigest{}) fields.oldDigest = DigestOf(oldFile);
    if (fields.newDigest == ContentDigest{}) fields.newDigest = DigestOf(newFile);
    return writer.Finish(fields);
  }
};

// Applies the patch, which must be refused; returns what was written
// before the refusal.
Bytes ExpectRefused(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> oldFile) {
  const testing::GuardedBytes guarded(patch);
  MemoryReader old(oldFile);
  VectorSink sink;
  EXPECT_THROW(ApplyPatch(guarded.Bytes(), old, sink), EReadError);
  return std::move(sink.Bytes());
}

void ExpectReadError(std::span<const std::uint8_t> patch, std::span<const std::uint8_t> oldFile) {
  ExpectRefused(patch, oldFile);
}

// The patch with its header's fields changed as given (the streams kept),
// sealed again: what a hostile patch can say of itself.
Bytes WithHeader(Bytes patch, const PatchHeader& header) {
  const auto bytes = MakePatchHeader(header);
  std::copy(bytes.begin(), bytes.end(), patch.begin());
  SealPatch(patch);
  return patch;
}

// The patch with `extra` bytes after its last segment's coded stream
// (afterCoded) or stored bytes, the header's sizes told, and the last
// segment's entry in the table too where `toldInTable` (the bytes are then
// its own; otherwise no segment's), sealed again.
Bytes WithBytesAfter(Bytes patch, bool afterCoded, const Bytes& extra, bool toldInTable = true) {
  PatchHeader header = ReadPatchHeader(patch);
  const std::size_t at =
      afterCoded ? kPatchHeaderSize + static_cast<std::size_t>(header.codedSize) : patch.size();
  patch.insert(patch.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
  (afterCoded ? header.codedSize : header.storedSize) += extra.size();
  if (toldInTable) {
    const std::size_t entry =
        kPatchHeaderSize +
        static_cast<std::size_t>(PatchSegmentCount(header.newSize, header.segmentBits) - 1) *
            kSegmentEntryBytes +
        (afterCoded ? 0 : 8);
    StoreLE64(patch.data() + entry, LoadLE64(patch.data() + entry) + extra.size());
  }
  return WithHeader(std::move(patch), header);
}

TEST(Patch, CraftedPatchWithinBoundsRebuildsItsFile) {
  Crafted crafted;
  crafted.newFile = Concat({Slice(crafted.oldFile, 4000, 1000), Bytes(500, 'x'),
                            Slice(crafted.oldFile, 4000, 1000), Slice(crafted.oldFile, 0, 500)});
  crafted.newFile[2600] ^= 0x20;  // coded as a difference
  crafted.ops = {{{DiffOp::Kind::Aligned, 4000, 1000},
                  {DiffOp::Kind::Literals, 0, 1},
                  {DiffOp::Kind::NewCopy, 1, 499},
                  {DiffOp::Kind::NewCopy, 1500, 1000},
                  {DiffOp::Kind::Aligned, 0, 500}}};
  EXPECT_EQ(Apply(crafted.Make(), crafted.oldFile), crafted.newFile);
}

// Lower-case letters share the top 3 bits that choose a literal's coarse
// tree: where each letter is told by the one before it, only the fine trees
// of the whole byte before can learn it. So a chain of letters in a fixed
// order costs far less than the same letters in no order, and round-trips.
TEST(Patch, LiteralsLearnWhatFollowsTheWholeByteBefore) {
  constexpr std::size_t kLetters = 20000;
  const auto literalsOnly = [](const Bytes& text) {
    const Bytes old;
    MemoryReader reader(old);
    ybpack::PatchWriter writer(reader, text);
    writer.Literals(text.size());
    const Bytes patch = writer.Finish(
        {.oldDigest = DigestOf(old), .newSize = text.size(), .newDigest = DigestOf(text)});
    EXPECT_EQ(Apply(patch, old), text);
    return patch.size();
  };
  std::minstd_rand random(7);
  Bytes next(26);
  std::iota(next.begin(), next.end(), std::uint8_t{0});
  std::shuffle(next.begin(), next.end(), random);
  Bytes chain(kLetters), noOrder(kLetters);
  std::uint8_t letter = 0;
  for (std::size_t i = 0; i < kLetters; ++i) {
    letter = next[letter];
    chain[i] = static_cast<std::uint8_t>('a' + letter);
    noOrder[i] = static_cast<std::uint8_t>('a' + random() % 26);
  }
  EXPECT_LT(literalsOnly(chain) * 2, literalsOnly(noOrder));
}

// A seek to a recent alignment and a copy at a recent distance land where
// the instructions before them left those, newest first: the new file is
// put together here by hand, not by the writer's own bookkeeping.
TEST(Patch, RecentAlignmentsAndDistancesAreTakenNewestFirst) {
  using ybpack::PatchWriter;
  const Bytes old = testing::MixedBytes(5000, 1);
  const Bytes text = testing::EnglishText(100);
  Bytes expected =
      Concat({Slice(old, 1000, 100), Slice(old, 3100, 100), Slice(old, 100, 100),
              Slice(old, 1300, 50), Slice(old, 3350, 50), Slice(old, 400, 50), Slice(text, 0, 10)});
  const std::size_t copies = expected.size();
  const auto copyBack = [&expected](std::size_t distance, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
      expected.push_back(expected[expected.size() - distance]);
  };
  copyBack(10, 10);
  copyBack(5, 5);
  copyBack(10, 5);  // the distance before the last
  copyBack(5, 5);   // and back again
  expected.insert(expected.end(), text.begin() + 20, text.begin() + 23);
  MemoryReader reader(old);
  PatchWriter writer(reader, expected);
  writer.SeekBy(false, 1000);  // alignments: 1000 now, 0 before
  writer.Copy(100);
  writer.SeekBy(false, 2000);  // 3000; 1000, 0
  writer.Copy(100);
  writer.SeekBy(true, 3100);  // -100; 3000, 1000, 0
  writer.Copy(100);
  writer.RepeatSeek(1);  // 1000; -100, 3000, 0
  writer.Copy(50);
  writer.RepeatSeek(1);  // 3000; 1000, -100, 0
  writer.Copy(50);
  writer.RepeatSeek(2);  // 0 (from the start); 3000, 1000, -100
  writer.Copy(50);
  writer.Literals(10);
  EXPECT_EQ(writer.Produced(), copies);
  writer.NewCopy(10, 10);
  writer.NewCopy(5, 5);
  writer.NewCopy(10, 5);
  writer.NewCopy(5, 5);
  writer.Literals(3);  // matched against the bytes 5 back
  const Bytes patch = writer.Finish({.oldSize = old.size(),
                                     .oldDigest = DigestOf(old),
                                     .newSize = expected.size(),
                                     .newDigest = DigestOf(expected)});
  EXPECT_EQ(Apply(patch, old), expected);
}

// Each check of the instructions against a hostile patch whose recorded
// new digest is that of what a decoder without the check would write: the
// old file read as zeros beyond its end and the new file's ring zeroed
// before its start, as the decoder holds them. So only the check under
// test can refuse it: without the check, the patch would rebuild a file
// that matches its digest (or, for the lengths beyond the new size, write
// more than the new size, which each case checks as well).
struct HostileCase {
  const char* name;
  // What a decoder without the check writes, and so what the instructions
  // code their new bytes from.
  Bytes output;
  std::uint64_t newSize;
  std::function<void(ybpack::PatchWriter&)> instructions;
  const Bytes* oldFile = nullptr;  // the small old file unless given
};

TEST(Patch, EachCheckOfTheInstructionsRefusesWhatOnlyItCatches) {
  using ybpack::PatchWriter;
  const Bytes old = testing::MixedBytes(5000, 1);
  const Bytes text = testing::EnglishText(6000);
  const auto lit = [&](std::size_t count) { return Slice(text, 0, count); };
  constexpr bool kBack = true, kOn = false;
  const HostileCase cases[] = {
      {"a copy one byte past the old file's end", Concat({Slice(old, 4000, 1000), Bytes{0}}), 1001,
       [](PatchWriter& w) {
         w.SeekBy(kOn, 4000);
         w.Copy(1001);
       }},
      {"a diff one byte past the old file's end", Concat({Slice(old, 4000, 1000), Bytes{'x'}}),
       1001,
       [](PatchWriter& w) {
         w.SeekBy(kOn, 4000);
         w.Diff(1001);
       }},
      {"a copy with the cursor past the old file's end", Concat({lit(5001), Bytes{0}}), 5002,
       [](PatchWriter& w) {
         w.Literals(5001);
         w.Copy(1);
       }},
      {"a seek on from past the old file's end", Concat({lit(5001), Slice(old, 4992, 8)}), 5009,
       [](PatchWriter& w) {
         w.Literals(5001);
         w.SeekBy(kOn, 1);
         w.SeekBy(kBack, 10);
         w.Copy(8);
       }},
      {"a seek on beyond the old file's end", Slice(old, 4991, 9), 9,
       [](PatchWriter& w) {
         w.SeekBy(kOn, 5001);
         w.SeekBy(kBack, 10);
         w.Copy(9);
       }},
      // Back by 2^64 - 100 from 0: wrapped round, the cursor would land
      // at 100, within the old file.
      {"a seek back before the old file's start", Slice(old, 100, 5), 5,
       [](PatchWriter& w) {
         w.SeekBy(kBack, ~std::uint64_t{0} - 99);
         w.Copy(5);
       }},
      // The alignment of 0 taken back at 5010, past the old file's end.
      {"a seek to a recent alignment past the old file's end",
       Concat({lit(5001), Slice(old, 4991, 9), Slice(old, 4990, 5)}), 5015,
       [](PatchWriter& w) {
         w.Literals(5001);
         w.SeekBy(kBack, 10);
         w.Copy(9);
         w.RepeatSeek(0);
         w.SeekBy(kBack, 20);
         w.Copy(5);
       }},
      {"a seek back to a place past the old file's end", Concat({lit(5500), Slice(old, 4900, 10)}),
       5510,
       [](PatchWriter& w) {
         w.Literals(5500);
         w.SeekBy(kBack, 200);
         w.SeekBy(kBack, 400);
         w.Copy(10);
       }},
      {"a copy from the old file past the new size", Slice(old, 0, 11), 10,
       [](PatchWriter& w) { w.Copy(11); }},
      {"a diff past the new size", Slice(old, 0, 11), 10, [](PatchWriter& w) { w.Diff(11); }},
      {"literals past the new size", lit(11), 10, [](PatchWriter& w) { w.Literals(11); }},
      {"stored bytes past the new size", lit(11), 10, [](PatchWriter& w) { w.Stored(11); }},
      {"a new copy past the new size", Concat({lit(5), Bytes(6, text[4])}), 10,
       [](PatchWriter& w) {
         w.Literals(5);
         w.NewCopy(1, 6);
       }},
      {"instructions that end short of the new size", lit(10), 11,
       [](PatchWriter& w) { w.Literals(10); }},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& oldFile = c.oldFile ? *c.oldFile : old;
    MemoryReader reader(oldFile);
    PatchWriter writer(reader, c.output);
    c.instructions(writer);
    const Bytes patch = writer.Finish({.oldSize = oldFile.size(),
                                       .oldDigest = DigestOf(oldFile),
                                       .newSize = c.newSize,
                                       .newDigest = DigestOf(c.output)});
    EXPECT_LE(ExpectRefused(patch, oldFile).size(), c.newSize);
  }
}

// A segment's copies of the new file may reach before its start as far as
// its entry in the segment table says, and that no further than the new
// file's start: such a segment is decoded once every segment before it is
// written, reading them back from the output, whatever the threads. The
// second segment of 4096 bytes starts with a copy from 11 bytes before it.
TEST(Patch, CopiesFromBeforeASegmentStayWithinItsReach) {
  using ybpack::PatchWriter;
  const Bytes old = testing::MixedBytes(5000, 1);
  const Bytes text = testing::EnglishText(4096);
  // Reads back zeros where nothing was written, as a decoder without the
  // table's check would find before the new file's start.
  class ZeroBeforeSink final : public ReadBackSink {
   public:
    void ReadBack(std::uint64_t offset, void* buffer, std::size_t count) override {
      auto* const bytes = static_cast<std::uint8_t*>(buffer);
      for (std::size_t i = 0; i < count; ++i)
        bytes[i] = offset + i < inner_.Bytes().size() ? inner_.Bytes()[offset + i] : 0;
    }

   protected:
    void WriteExactly(const void* buffer, std::size_t count) override {
      inner_.WriteBuffer(buffer, count);
    }

   private:
    VectorSink inner_;
  };
  const auto craft = [&](const Bytes& newFile, std::uint64_t distance, std::uint64_t length,
                         std::uint64_t reach) {
    MemoryReader reader(old);
    const int tableBits = PatchTableBitsFor(4096);
    PatchWriter first(reader, newFile, 0, 4096, tableBits);
    first.Literals(4096);
    PatchWriter second(reader, newFile, 4096, length, tableBits);
    second.NewCopy(distance, length);
    const ybpack::PatchSegment segments[] = {first.FinishSegment(), second.FinishSegment()};
    EXPECT_EQ(segments[1].reach, distance);
    ybpack::PatchSegment told[] = {segments[0], segments[1]};
    told[1].reach = reach;
    return ybpack::AssemblePatch({.tableBits = tableBits,
                                  .segmentBits = 12,
                                  .oldSize = old.size(),
                                  .oldDigest = DigestOf(old),
                                  .newSize = newFile.size(),
                                  .newDigest = DigestOf(newFile)},
                                 told);
  };
  const Bytes newFile = Concat({text, Slice(text, 4085, 5)});
  for (const unsigned threads : {1u, 2u, 3u})
    EXPECT_EQ(Apply(craft(newFile, 11, 5, 11), old, threads), newFile) << threads;
  // Told a reach of 10: only the copy's check refuses it.
  ExpectRefused(craft(newFile, 11, 5, 10), old);
  // A reach beyond the new file's start (a byte before it, read back as 0):
  // only the table's check refuses it.
  const Bytes beforeStart = Concat({text, Bytes{0}});
  const Bytes patch = craft(beforeStart, 4097, 1, 4097);
  MemoryReader reader(old);
  ZeroBeforeSink sink;
  EXPECT_THROW(ApplyPatch(patch, reader, sink), EReadError);
}

// What no decoder could make, refused: a copy repeating the last distance
// before there was one (it would copy from itself, 0 bytes back), and
// stored bytes beyond the stored stream (the patch ends there, so a read
// past it would fault).
TEST(Patch, CopiesFromNowhereAreRefused) {
  using ybpack::PatchWriter;
  const Bytes old = testing::MixedBytes(5000, 1);
  const Bytes text = testing::EnglishText(100);
  {
    MemoryReader reader(old);
    PatchWriter writer(reader, text);
    writer.Literals(10);
    writer.NewCopy(0, 5);  // the last distance, 0 at the start: coded as a repeat
    ExpectRefused(writer.Finish({.oldSize = old.size(),
                                 .oldDigest = DigestOf(old),
                                 .newSize = 15,
                                 .newDigest = DigestOf(Slice(text, 0, 15))}),
                  old);
  }
  MemoryReader reader(old);
  PatchWriter writer(reader, text);
  writer.Stored(10);
  Bytes patch = writer.Finish({.oldSize = old.size(),
                               .oldDigest = DigestOf(old),
                               .newSize = 10,
                               .newDigest = DigestOf(Slice(text, 0, 10))});
  PatchHeader header = ReadPatchHeader(patch);
  patch.pop_back();
  --header.storedSize;
  ExpectRefused(WithHeader(patch, header), old);
}

// The segment table must give a segment for each 2^SegmentBits bytes of
// the new file, and account for every coded and stored byte: a table
// whose entries say more or fewer bytes than the streams hold, one segment
// too many or too few for NewSize, and a patch whose segments' boundaries
// move (each entry still within the streams) are refused, sealed again.
TEST(Patch, SegmentTableOutOfFormIsRefused) {
  const Bytes oldFile = testing::MixedBytes(20000, 7);
  const Bytes newFile =
      Concat({testing::RandomBytes(3000, 2), Slice(oldFile, 5000, 10000), Slice(oldFile, 0, 4000)});
  const Bytes patch = ybpack::MakePatch(oldFile, newFile, {.partSize = 4096});
  ASSERT_EQ(Apply(patch, oldFile, 2), newFile);
  const PatchHeader header = ReadPatchHeader(patch);
  const std::size_t table = kPatchHeaderSize;
  ASSERT_GT(LoadLE64(patch.data() + table + 8), 0u) << "the first segment stores bytes";
  const auto withEntry = [&](std::size_t at, std::int64_t change) {
    Bytes changed = patch;
    StoreLE64(changed.data() + at,
              LoadLE64(changed.data() + at) + static_cast<std::uint64_t>(change));
    SealPatch(changed);
    return changed;
  };
  for (const std::size_t at : {table, table + 8}) {
    for (const std::int64_t change : {-1, 1}) {
      SCOPED_TRACE(at + change);
      ExpectReadError(withEntry(at, change), oldFile);
    }
  }
  // A first entry beyond the streams that the second makes up for, wrapping
  // round: the sums agree, but the second segment's stream would start far
  // beyond the patch (decoded beside the first, on a thread of its own).
  Bytes wrapped = withEntry(table, std::int64_t{1} << 62);
  StoreLE64(wrapped.data() + table + kSegmentEntryBytes,
            LoadLE64(wrapped.data() + table + kSegmentEntryBytes) - (std::uint64_t{1} << 62));
  SealPatch(wrapped);
  {
    const testing::GuardedBytes guarded(wrapped);
    MemoryReader old(oldFile);
    VectorSink sink;
    EXPECT_THROW(ApplyPatch(guarded.Bytes(), old, sink, {.threads = 2}), EReadError);
  }
  // The same for the stored bytes, in a patch whose second segment stores
  // bytes too: they would be read far beyond the patch.
  {
    const Bytes bothStore = Concat({testing::RandomBytes(3000, 2), Slice(oldFile, 5000, 2000),
                                    testing::RandomBytes(3000, 5), Slice(oldFile, 0, 4000)});
    Bytes storedWrapped = ybpack::MakePatch(oldFile, bothStore, {.partSize = 4096});
    ASSERT_GT(LoadLE64(storedWrapped.data() + table + kSegmentEntryBytes + 8), 0u);
    StoreLE64(storedWrapped.data() + table + 8,
              LoadLE64(storedWrapped.data() + table + 8) + (std::uint64_t{1} << 62));
    StoreLE64(
        storedWrapped.data() + table + kSegmentEntryBytes + 8,
        LoadLE64(storedWrapped.data() + table + kSegmentEntryBytes + 8) - (std::uint64_t{1} << 62));
    SealPatch(storedWrapped);
    const testing::GuardedBytes guarded(storedWrapped);
    MemoryReader old(oldFile);
    VectorSink sink;
    EXPECT_THROW(ApplyPatch(guarded.Bytes(), old, sink, {.threads = 2}), EReadError);
  }
  Bytes moved = withEntry(table, 1);  // a byte from the second segment's stream to the first's
  StoreLE64(moved.data() + table + kSegmentEntryBytes,
            LoadLE64(moved.data() + table + kSegmentEntryBytes) - 1);
  SealPatch(moved);
  ExpectReadError(moved, oldFile);
  for (const std::uint64_t newSize : {header.newSize + 4096, header.newSize - 4096}) {
    PatchHeader other = header;
    other.newSize = newSize;
    EXPECT_TRUE(ExpectRefused(WithHeader(patch, other), oldFile).empty()) << newSize;
  }
}

// Segments decoded beside the calling thread: a damaged segment decoded on
// another thread is refused as on the calling one, and the output is
// written from the calling thread only, in order.
TEST(Patch, SegmentsDecodedOnOtherThreads) {
  const Bytes oldFile = testing::MixedBytes(60000, 7);
  Bytes newFile =
      Concat({Slice(oldFile, 5000, 30000), testing::EnglishText(8000), Slice(oldFile, 0, 20000)});
  for (std::size_t at = 0; at < newFile.size(); at += 3001)
    newFile[at] ^= 0x11;
  const Bytes patch = ybpack::MakePatch(oldFile, newFile, {.partSize = 4096});

  class ThreadSink final : public ReadBackSink {
   public:
    void ReadBack(std::uint64_t offset, void* buffer, std::size_t count) override {
      inner_.ReadBack(offset, buffer, count);
    }
    bool OnlyFromTheCallingThread() const { return onlyCaller_; }
    std::vector<std::uint8_t>& Written() { return inner_.Bytes(); }

   protected:
    void WriteExactly(const void* buffer, std::size_t count) override {
      onlyCaller_ = onlyCaller_ && std::this_thread::get_id() == caller_;
      inner_.WriteBuffer(buffer, count);
    }

   private:
    const std::thread::id caller_ = std::this_thread::get_id();
    VectorSink inner_;
    bool onlyCaller_ = true;
  };
  for (const unsigned threads : {2u, 3u}) {
    MemoryReader old(oldFile);
    ThreadSink sink;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::uint64_t told = 0;
    const auto oldRead = [&](std::uint64_t, std::span<const std::uint8_t> bytes) {
      if (inside.fetch_add(1) != 0) overlapped = true;
      told += bytes.size();
      inside.fetch_sub(1);
    };
    ApplyPatch(patch, old, sink, {.threads = threads, .oldRead = oldRead});
    EXPECT_EQ(sink.Written(), newFile);
    EXPECT_TRUE(sink.OnlyFromTheCallingThread());
    EXPECT_FALSE(overlapped);
    EXPECT_GT(told, 0u);
  }
  // The fifth segment's stream damaged, the patch sealed again: on three
  // threads the fifth segment is decoded beside the calling thread.
  const std::size_t table = kPatchHeaderSize;
  std::size_t fifth = table + PatchSegmentCount(newFile.size(), 12) * kSegmentEntryBytes;
  for (std::size_t segment = 0; segment < 4; ++segment)
    fifth +=
        static_cast<std::size_t>(LoadLE64(patch.data() + table + segment * kSegmentEntryBytes));
  Bytes damaged = patch;
  damaged[fifth + 7] ^= 0x40;
  SealPatch(damaged);
  for (const unsigned threads : {1u, 2u, 3u}) {
    const testing::GuardedBytes guarded(damaged);
    MemoryReader old(oldFile);
    VectorSink sink;
    EXPECT_THROW(ApplyPatch(guarded.Bytes(), old, sink, {.threads = threads}), EReadError)
        << threads;
    EXPECT_LE(sink.Bytes().size(), 4u * 4096) << threads;
  }
}

// Bytes that the instructions leave unused are refused, even where the
// result is right: a stored byte no instruction takes, a coded byte after
// the last instruction (both the last segment's, by its entry in the
// table, or no segment's at all), and the first byte of a segment's range
// code, which the decoder skips and the encoder always writes as 0.
TEST(Patch, UnusedStoredOrCodedBytesAreRefused) {
  const Pair pair = Pairs()[0];
  const Bytes patch = ybpack::MakePatch(pair.oldFile, pair.newFile, {});
  ASSERT_EQ(Apply(patch, pair.oldFile), pair.newFile);
  for (const bool toldInTable : {true, false}) {
    for (const bool afterCoded : {false, true}) {
      SCOPED_TRACE(std::string(afterCoded ? "coded" : "stored") +
                   (toldInTable ? ", the last segment's" : ", no segment's"));
      ExpectRefused(WithBytesAfter(patch, afterCoded, {0}, toldInTable), pair.oldFile);
    }
  }
  const PatchHeader header = ReadPatchHeader(patch);
  Bytes rangeCodeStart = patch;
  rangeCodeStart[kPatchHeaderSize +
                 static_cast<std::size_t>(PatchSegmentCount(header.newSize, header.segmentBits)) *
                     kSegmentEntryBytes] = 1;
  SealPatch(rangeCodeStart);
  ExpectRefused(rangeCodeStart, pair.oldFile);
}

// A segment's coded stream cut by its last byte, where that byte is 0 (the
// table and the header told, sealed again): the range decoder must not read
// on past its stream's end, not even zeros, which would give the same
// instructions and the right file.
TEST(Patch, RangeDecoderStopsAtItsStreamsEnd) {
  const Bytes oldFile = testing::MixedBytes(20000, 7);
  for (std::uint32_t seed = 1;; ++seed) {
    ASSERT_LT(seed, 200u) << "no coded stream found that ends in a 0 byte";
    const Bytes newFile = Concat({Slice(oldFile, 5000, 10000), testing::MixedBytes(50000, seed)});
    const Bytes patch = ybpack::MakePatch(oldFile, newFile, {.partSize = 4096});
    PatchHeader header = ReadPatchHeader(patch);
    const auto segments =
        static_cast<std::size_t>(PatchSegmentCount(header.newSize, header.segmentBits));
    std::size_t streamEnd = kPatchHeaderSize + segments * kSegmentEntryBytes;
    for (std::size_t segment = 0; segment < segments; ++segment) {
      const std::size_t entry = kPatchHeaderSize + segment * kSegmentEntryBytes;
      streamEnd += static_cast<std::size_t>(LoadLE64(patch.data() + entry));
      if (patch[streamEnd - 1] != 0) continue;
      Bytes cut = patch;
      cut.erase(cut.begin() + static_cast<std::ptrdiff_t>(streamEnd - 1));
      StoreLE64(cut.data() + entry, LoadLE64(cut.data() + entry) - 1);
      header.codedSize -= 1;
      ExpectRefused(WithHeader(std::move(cut), header), oldFile);
      return;
    }
  }
}

// A patch damaged on its way is refused before a byte is written: its
// digest is checked first. A changed stored byte would otherwise be
// written, and only the result's digest would refuse it.
TEST(Patch, DamagedPatchIsRefusedBeforeAnyOutput) {
  const Bytes data = testing::MixedBytes(5000, 1);
  const Bytes newFile = Concat({Slice(data, 0, 3000), testing::RandomBytes(2000, 4)});
  const Bytes patch = ybpack::MakePatch(data, newFile, {});
  ASSERT_GT(ReadPatchHeader(patch).storedSize, 0u);
  Bytes changed = patch;
  changed.back() ^= 1;
  EXPECT_TRUE(ExpectRefused(changed, data).empty());
  Bytes digestChanged = patch;
  digestChanged[kPatchDigestOffset] ^= 1;
  EXPECT_TRUE(ExpectRefused(digestChanged, data).empty());
}

// Real patches whose NewSize says 2^63 - 1, from an empty and from a
// non-empty old file: as they are, refused by their digest with nothing
// written; sealed again, the instructions end where they did, and the
// decoder stops there, having written only what they make.
TEST(Patch, NewSizeChangedToTheLargestIsRefusedAtTheInstructionsEnd) {
  const Bytes data = testing::MixedBytes(150000, 3);
  const Bytes newFile = Concat({Slice(data, 1000, 100000), testing::EnglishText(20000)});
  for (const Bytes& oldFile : {Bytes{}, data}) {
    SCOPED_TRACE(oldFile.size());
    const Bytes patch = ybpack::MakePatch(oldFile, newFile, {});
    PatchHeader header = ReadPatchHeader(patch);
    header.newSize = (std::uint64_t{1} << 63) - 1;
    Bytes changed = patch;
    StoreLE64(changed.data() + kPatchNewSizeOffset, header.newSize);
    EXPECT_TRUE(ExpectRefused(changed, oldFile).empty());
    EXPECT_LE(ExpectRefused(WithHeader(patch, header), oldFile).size(), newFile.size());
  }
}

// A patch whose instructions are fine but whose result is not the one it
// records, and old files other than its own.
TEST(Patch, ResultOrOldFileThatDoesNotMatchIsAReadError) {
  const Pair pair = Pairs()[0];
  const Bytes patch = ybpack::MakePatch(pair.oldFile, pair.newFile, {});

  PatchHeader otherResult = ReadPatchHeader(patch);
  otherResult.newDigest.low ^= 1;
  ExpectReadError(WithHeader(patch, otherResult), pair.oldFile);

  Bytes sameSizeOtherContent = pair.oldFile;
  sameSizeOtherContent[60000] ^= 0x20;
  ExpectReadError(patch, sameSizeOtherContent);
  MemoryReader other(sameSizeOtherContent);
  EXPECT_NE(DigestOldFile(other), ReadPatchHeader(patch).oldDigest);

  ExpectReadError(patch, Slice(pair.oldFile, 0, pair.oldFile.size() - 1));
  ExpectReadError(patch, Concat({pair.oldFile, Bytes{0}}));
}

// A reader that gives every byte asked for but says it read one fewer: a
// read that came short is refused as it is, even where the bytes the
// buffer holds happen to be the right ones.
class ShortCountReader final : public RandomAccessReader {
 public:
  explicit ShortCountReader(std::span<const std::uint8_t> bytes) : inner_(bytes) {}
  std::uint64_t Size() const override { return inner_.Size(); }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    const std::size_t read = inner_.ReadAt(offset, buffer, count);
    return read == 0 ? 0 : read - 1;
  }

 private:
  MemoryReader inner_;
};

TEST(Patch, OldFileThatEndsEarlyIsAReadError) {
  const Pair pair = Pairs()[0];
  const Bytes patch = ybpack::MakePatch(pair.oldFile, pair.newFile, {});
  const Bytes shorter = Slice(pair.oldFile, 0, pair.oldFile.size() - 100);
  ShrunkReader shrunk(shorter, pair.oldFile.size());
  ShortCountReader shortCount(pair.oldFile);
  for (RandomAccessReader* reader :
       {static_cast<RandomAccessReader*>(&shrunk), static_cast<RandomAccessReader*>(&shortCount)}) {
    DiscardingSink sink;
    EXPECT_THROW(ApplyPatch(patch, *reader, sink), EReadError);
    EXPECT_THROW(DigestOldFile(*reader), EReadError);
  }
}

// Every cut of a patch, and a byte changed at every place of a short one:
// each fails with the read error or, where a change leaves the meaning
// whole, rebuilds the file; never anything else, never out of bounds. Each
// is tried as it is (its digest refuses it) and sealed again, so that the
// decoder meets the damage itself: the cut coded stream, the changed bytes.
TEST(Patch, TruncatedOrChangedPatchesFailCleanly) {
  const Bytes oldFile = testing::MixedBytes(20000, 7);
  Bytes newFile = Concat({Slice(oldFile, 5000, 10000), testing::EnglishText(3000),
                          Slice(oldFile, 0, 4000), testing::RandomBytes(600, 1)});
  newFile[100] ^= 1;
  const Bytes patch = ybpack::MakePatch(oldFile, newFile, {});
  const PatchHeader header = ReadPatchHeader(patch);
  const auto rebuildsOrRefuses = [&](const Bytes& changed, std::size_t at) {
    const testing::GuardedBytes guarded(changed);
    MemoryReader old(oldFile);
    VectorSink sink;
    try {
      ApplyPatch(guarded.Bytes(), old, sink);
      EXPECT_EQ(sink.Bytes(), newFile) << "byte " << at;
    } catch (const EReadError&) {
    }
  };
  for (std::size_t size = 0; size < patch.size(); ++size) {
    const Bytes cut = Slice(patch, 0, size);
    ExpectReadError(cut, oldFile);
    if (size < kPatchHeaderSize) continue;
    PatchHeader cutHeader = header;
    cutHeader.codedSize = std::min<std::uint64_t>(header.codedSize, size - kPatchHeaderSize);
    cutHeader.storedSize = size - kPatchHeaderSize - cutHeader.codedSize;
    ExpectReadError(WithHeader(cut, cutHeader), oldFile);
  }
  ExpectReadError(Concat({patch, Bytes{0}}), oldFile);
  for (std::size_t at = 0; at < patch.size(); ++at) {
    for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes changed = patch;
      changed[at] ^= flip;
      ExpectReadError(changed, oldFile);
      if (at >= kPatchDigestOffset && at < kPatchDigestOffset + kContentDigestBytes) continue;
      SealPatch(changed);
      rebuildsOrRefuses(changed, at);
    }
  }
}

// Each field out of form, the patch sealed again so that only the field's
// own check can refuse it.
TEST(Patch, HeaderOutOfFormIsAReadError) {
  const Pair pair = Pairs()[0];
  const Bytes patch = ybpack::MakePatch(pair.oldFile, pair.newFile, {});
  for (const std::size_t at :
       {std::size_t{0}, std::size_t{3}, kPatchReservedOffset, kPatchOldSizeOffset - 1,
        kPatchCodedSizeOffset, kPatchStoredSizeOffset}) {
    Bytes changed = patch;
    changed[at] ^= 0x10;
    SealPatch(changed);
    EXPECT_THROW(ReadPatchHeader(changed), EReadError) << "byte " << at;
  }
  EXPECT_THROW(ReadPatchHeader(Slice(patch, 0, kPatchHeaderSize - 1)), EReadError);
  // A CodedSize beyond the patch, with a StoredSize that makes the sum of
  // the two agree in 64 bits, wrapping round.
  PatchHeader beyond = ReadPatchHeader(patch);
  const std::uint64_t streams = patch.size() - kPatchHeaderSize;
  beyond.codedSize = streams + 1;
  beyond.storedSize = std::numeric_limits<std::uint64_t>::max();
  EXPECT_THROW(ReadPatchHeader(WithHeader(patch, beyond)), EReadError);
  for (const int tableBits : {kLeastTableBits - 1, kMostTableBits + 1}) {
    Bytes changed = patch;
    changed[kPatchTableBitsOffset] = static_cast<std::uint8_t>(tableBits);
    SealPatch(changed);
    EXPECT_THROW(ReadPatchHeader(changed), EReadError) << tableBits;
  }
  for (const int segmentBits : {kLeastSegmentBits - 1, kMostSegmentBits + 1}) {
    Bytes changed = patch;
    changed[kPatchSegmentBitsOffset] = static_cast<std::uint8_t>(segmentBits);
    SealPatch(changed);
    EXPECT_THROW(ReadPatchHeader(changed), EReadError) << segmentBits;
  }
}

// Every field of the header at its full width: sizes beyond 4 GiB (and
// beyond 2^63) read back as written, not cut to 32 bits.
TEST(Patch, HeaderSizesBeyond4GiBReadBackWhole) {
  const PatchHeader fields{.tableBits = 13,
                           .segmentBits = 20,
                           .oldSize = (std::uint64_t{5} << 30) + 3,
                           .oldDigest = {0x0123456789ABCDEFull, 0x1111222233334444ull},
                           .newSize = (std::uint64_t{1} << 63) + (std::uint64_t{6} << 30) + 7,
                           .newDigest = {0xFEDCBA9876543210ull, 0x5555666677778888ull},
                           .codedSize = 5,
                           .storedSize = 3};
  const auto header = MakePatchHeader(fields);
  Bytes patch = Concat({Bytes(header.begin(), header.end()), Bytes(8, 0)});
  SealPatch(patch);
  EXPECT_EQ(ReadPatchHeader(patch), fields);
}

// ---- Old files beyond 4 GiB ----

// A new file made of the large old file's distinct stretches (from beyond
// 2 and 4 GiB), a run of its zeros, a byte changed inside a stretch (a
// difference coded against the old bytes beyond 4 GiB) and new text.
struct LargePatch {
  Bytes newFile;
  Bytes patch;
};

LargePatch MakeLargePatch(testing::LargeOldFile& old) {
  using testing::LargeOldFile;
  const Bytes text = testing::EnglishText(2000);
  const std::size_t zeros = std::size_t{3} << 20;
  const std::size_t changed = LargeOldFile::kMarkSize / 2 + 77;  // beyond 4 GiB
  LargePatch made;
  made.newFile = Concat({text, LargeOldFile::Mark(2), LargeOldFile::Mark(0), Bytes(zeros, 0),
                         LargeOldFile::Mark(1), Slice(text, 0, 100)});
  made.newFile[text.size() + 2 * LargeOldFile::kMarkSize + zeros + changed] ^= 0x40;
  ybpack::PatchWriter writer(old, made.newFile);
  writer.Write({{DiffOp::Kind::Literals, 0, text.size()},
                {DiffOp::Kind::Aligned, LargeOldFile::kMarks[2], LargeOldFile::kMarkSize},
                {DiffOp::Kind::Aligned, LargeOldFile::kMarks[0], LargeOldFile::kMarkSize},
                {DiffOp::Kind::Aligned, std::uint64_t{3} << 30, zeros},
                {DiffOp::Kind::Aligned, LargeOldFile::kMarks[1], LargeOldFile::kMarkSize},
                {DiffOp::Kind::Literals, 0, 100}});
  made.patch = writer.Finish({.oldSize = LargeOldFile::kSize,
                              .newSize = made.newFile.size(),
                              .newDigest = DigestOf(made.newFile)});
  return made;
}

TEST(Patch, OldFileBeyond4GiBIsReadAtItsOffsetsInBoundedPieces) {
  testing::LargeOldFile old;
  const LargePatch made = MakeLargePatch(old);
  VectorSink sink;
  ApplyPatch(made.patch, old, sink);
  EXPECT_EQ(sink.Bytes(), made.newFile);
  EXPECT_LE(old.LargestRead(), kOldReadPiece);
}

// The old file's digest over all of its 5 GiB, in pieces, with the
// progress after each: the same as taking it in pieces of another size.
TEST(Patch, DigestOfAnOldFileBeyond4GiB) {
  testing::LargeOldFile old;
  std::uint64_t lastProgress = 0;
  bool inOrder = true;
  const ContentDigest digest = DigestOldFile(old, [&](std::uint64_t done) {
    inOrder = inOrder && done > lastProgress;
    lastProgress = done;
  });
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(lastProgress, testing::LargeOldFile::kSize);
  EXPECT_LE(old.LargestRead(), kOldReadPiece);

  ContentHasher hasher;
  Bytes piece(3 << 20);
  for (std::uint64_t at = 0; at < testing::LargeOldFile::kSize; at += piece.size())
    hasher.Update({piece.data(), old.ReadAt(at, piece.data(), piece.size())});
  EXPECT_EQ(digest, hasher.Finish());
}

}  // namespace
}  // namespace updater
