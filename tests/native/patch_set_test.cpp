// Patch sets: a set made from several old versions rebuilds the new file
// from each of them and carries the new content they all lack once; the
// blocks it shares; the reader's checks of a set's form, each against a set
// that only it refuses, and damage anywhere; the old file followed by the
// shared content, and what the caller is told of the old file's pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "content_digest.h"
#include "diff.h"
#include "errors.h"
#include "guarded_memory.h"
#include "little_endian.h"
#include "patch_decoder.h"
#include "patch_fixtures.h"
#include "patch_format.h"
#include "patch_set.h"
#include "patch_set_diff.h"
#include "patch_set_seal.h"
#include "random_access_reader.h"
#include "sample_inputs.h"

namespace updater {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::Concat;
using testing::Program;
using testing::Records;
using testing::Slice;
using ybpack::BlockCosts;
using ybpack::kCostBlock;
using ybpack::kSharedBlockMargin;
using ybpack::NewRange;

std::vector<std::span<const std::uint8_t>> Spans(const std::vector<Bytes>& files) {
  return {files.begin(), files.end()};
}

Bytes MakeSet(const std::vector<Bytes>& olds, const Bytes& newFile,
              const ybpack::DiffOptions& options = {}) {
  return ybpack::MakePatchSet(Spans(olds), newFile, options);
}

// The new file rebuilt from `old` by its version in the set, the shared
// content decoded into memory.
Bytes ApplyVersion(const PatchSet& set, std::span<const std::uint8_t> old, unsigned threads = 1) {
  const SetVersion* version = FindSetVersion(set, old.size(), DigestOf(old));
  if (version == nullptr) {
    ADD_FAILURE() << "no version of " << old.size() << " bytes";
    return {};
  }
  MemoryReader reader(old);
  VectorSink shared;
  VectorSink output;
  ApplySetVersion(set, *version, reader, shared, output, {.threads = threads});
  return std::move(output.Bytes());
}

// A file whose every release inserts content of its own: the old versions
// the set serves and the new one.
struct History {
  const char* name;
  std::vector<Bytes> olds;
  Bytes newFile;
};

// The releases of a file: the first holds `first`, each later one the
// insertion of the next of `added` at its place.
std::vector<Bytes> Releases(Bytes first, const std::vector<std::pair<std::size_t, Bytes>>& added) {
  std::vector<Bytes> releases = {first};
  for (const auto& [at, bytes] : added) {
    first.insert(first.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
    releases.push_back(first);
  }
  return releases;
}

std::vector<History> Histories() {
  std::vector<Bytes> records = Releases(Records(0, 2000, "a"), {{20000, Records(5000, 60, "b")},
                                                                {50000, Records(6000, 60, "c")},
                                                                {5000, Records(7000, 60, "d")}});
  const Bytes newRecords = records.back();
  records.pop_back();
  return {
      {"records inserted in each release", records, newRecords},
      {"a program whose addresses shift in each release",
       {Program(0, 0), Program(16, 40000), Program(32, 70000)},
       Program(48, 90000)},
  };
}

// The set rebuilds the new file from each version, decoded on one thread
// or three (segments of 16 KiB, so that three have some to share), and
// records each version's size and digest and the new file's.
TEST(PatchSet, RebuildsTheNewFileFromEachVersion) {
  for (const History& history : Histories()) {
    SCOPED_TRACE(history.name);
    const Bytes bytes = MakeSet(history.olds, history.newFile, {.partSize = 16384});
    const testing::GuardedBytes guarded(bytes);
    const PatchSet set = ReadPatchSet(guarded.Bytes());
    EXPECT_EQ(set.newSize, history.newFile.size());
    EXPECT_EQ(set.newDigest, DigestOf(history.newFile));
    EXPECT_GT(set.sharedSize, 0u);
    ASSERT_EQ(set.versions.size(), history.olds.size());
    for (std::size_t i = 0; i < history.olds.size(); ++i) {
      EXPECT_EQ(set.versions[i].oldSize, history.olds[i].size()) << i;
      EXPECT_EQ(set.versions[i].oldDigest, DigestOf(history.olds[i])) << i;
      for (const unsigned threads : {1u, 3u})
        EXPECT_EQ(ApplyVersion(set, history.olds[i], threads), history.newFile)
            << i << " " << threads;
    }
  }
}

// An old file given again is served once: the set is the one made from
// each file once. A set of one version is a set too.
TEST(PatchSet, EachOldFileIsServedOnceAndOneVersionIsASet) {
  const History history = Histories()[0];
  const std::vector<Bytes>& olds = history.olds;
  const Bytes once = MakeSet(olds, history.newFile);
  EXPECT_EQ(MakeSet({olds[0], olds[1], olds[0], olds[2], olds[2]}, history.newFile), once);
  EXPECT_EQ(ReadPatchSet(once).versions.size(), 3u);

  const Bytes one = MakeSet({olds[1]}, history.newFile);
  const PatchSet set = ReadPatchSet(one);
  ASSERT_EQ(set.versions.size(), 1u);
  EXPECT_EQ(ApplyVersion(set, olds[1]), history.newFile);
  EXPECT_EQ(FindSetVersion(set, olds[0].size(), DigestOf(olds[0])), nullptr);
}

// Three releases of records, and a new version that adds 100 KB of text
// that every one of them lacks. (New records would not do: each version's
// patch codes them for little, copying their lines from the old records.)
History LackingTheSameText() {
  History history{"records, then 100 KB of new text",
                  Releases(Records(0, 1500, "a"),
                           {{10000, Records(3000, 20, "b")}, {30000, Records(4000, 20, "c")}}),
                  {}};
  const Bytes added = testing::EnglishText(100000);
  history.newFile = history.olds.back();
  history.newFile.insert(history.newFile.begin() + 40000, added.begin(), added.end());
  return history;
}

// What a set is for: where every old version lacks the same new text, the
// set carries it once, where the single patches carry it once each.
TEST(PatchSet, NewContentThatEveryVersionLacksIsCarriedOnce) {
  const auto [name, olds, newFile] = LackingTheSameText();
  const Bytes bytes = MakeSet(olds, newFile);
  const PatchSet set = ReadPatchSet(bytes);
  std::size_t singles = 0;
  for (const Bytes& old : olds) {
    EXPECT_EQ(ApplyVersion(set, old), newFile);
    singles += ybpack::MakePatch(old, newFile, {}).size();
  }
  // Were nothing shared, the set would be the single patches and its table.
  EXPECT_LT(bytes.size() * 2, singles) << bytes.size() << " against " << singles;
}

// A version that is nearly the new file keeps its own patch, from its old
// file alone: its update decodes no shared content, while the versions that
// lack the new text copy it from there.
TEST(PatchSet, AVersionBetterOffWithoutTheSharedContentDecodesNone) {
  const auto [name, far, newFile] = LackingTheSameText();
  Bytes near = newFile;
  near[70000] ^= 1;
  const std::vector<Bytes> olds = {far[0], far[1], near};
  const Bytes bytes = MakeSet(olds, newFile);
  const PatchSet set = ReadPatchSet(bytes);
  ASSERT_EQ(set.versions.size(), 3u);
  EXPECT_TRUE(set.versions[0].usesShared);
  EXPECT_TRUE(set.versions[1].usesShared);
  ASSERT_FALSE(set.versions[2].usesShared);
  EXPECT_EQ(ReadPatchHeader(set.versions[2].patch).oldSize, near.size());

  MemoryReader reader(near);
  VectorSink shared;
  VectorSink output;
  ApplySetVersion(set, set.versions[2], reader, shared, output);
  EXPECT_EQ(output.Bytes(), newFile);
  EXPECT_TRUE(shared.Bytes().empty());
  for (const std::size_t i : {0, 1})
    EXPECT_EQ(ApplyVersion(set, olds[i]), newFile) << i;
}

// ---- The blocks shared ----

// What the versions' own patches and the new file coded alone spend in a
// block, from which SharedRanges decides.
struct SharedCase {
  const char* name;
  std::vector<BlockCosts> versions;
  BlockCosts alone;
  std::uint64_t newSize;
  std::vector<NewRange> shared;
};

TEST(PatchSet, ABlockIsSharedWhereTheVersionsTogetherSpendMoreThanItAloneByTheMargin) {
  constexpr std::uint64_t kAlone = 100;
  constexpr std::uint64_t kJust = kAlone + kSharedBlockMargin;  // not yet shared
  const std::uint64_t size = 10 * kCostBlock;
  const SharedCase cases[] = {
      {"one version, by the margin", {{{3, kJust}}}, {{3, kAlone}}, size, {}},
      {"one version, by one more",
       {{{3, kJust + 1}}},
       {{3, kAlone}},
       size,
       {{3 * kCostBlock, kCostBlock}}},
      {"two versions, each below it alone, together beyond",
       {{{3, kJust / 2}}, {{3, kJust / 2 + 1}}},
       {{3, kAlone}},
       size,
       {{3 * kCostBlock, kCostBlock}}},
      {"two versions, together by the margin",
       {{{3, kJust / 2}}, {{3, kJust / 2}}},
       {{3, kAlone}},
       size,
       {}},
      {"a block the new file alone spends nothing on",
       {{{1, kSharedBlockMargin}, {2, kSharedBlockMargin + 1}}},
       {{0, kAlone}, {3, kAlone}},
       size,
       {{2 * kCostBlock, kCostBlock}}},
      // Block 4 alone is the one costly block: the versions' 4 is weighed
      // against it, not against the blocks before or after.
      {"each block weighed against its own alone",
       {{{4, 200}, {5, 200}}},
       {{2, 500}, {4, 200 - kSharedBlockMargin - 1}, {6, 500}},
       size,
       {{4 * kCostBlock, 2 * kCostBlock}}},
      {"neighbours joined, a gap kept",
       {{{2, 200}, {3, 200}, {7, 200}}, {{4, 200}}},
       {},
       size,
       {{2 * kCostBlock, 3 * kCostBlock}, {7 * kCostBlock, kCostBlock}}},
      {"the last block cut at the file's end",
       {{{8, 200}, {9, 200}}},
       {},
       9 * kCostBlock + 100,
       {{8 * kCostBlock, kCostBlock + 100}}},
  };
  for (const SharedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<NewRange> shared = ybpack::SharedRanges(c.versions, c.alone, c.newSize);
    ASSERT_EQ(shared.size(), c.shared.size());
    for (std::size_t i = 0; i < shared.size(); ++i) {
      EXPECT_EQ(shared[i].begin, c.shared[i].begin) << i;
      EXPECT_EQ(shared[i].length, c.shared[i].length) << i;
    }
  }
}

// ---- Sets out of form ----

// A set taken apart, to be put together again as a hostile set would say
// it, its digests sealed.
struct SetParts {
  struct Version {
    std::uint64_t oldSize = 0;
    ContentDigest oldDigest;
    Bytes patch;
  };
  Bytes sharedPatch;
  std::vector<Version> versions;

  static SetParts Of(std::span<const std::uint8_t> set) {
    const PatchSet read = ReadPatchSet(set);
    SetParts parts{{read.sharedPatch.begin(), read.sharedPatch.end()}, {}};
    for (const SetVersion& version : read.versions) {
      parts.versions.push_back(
          {version.oldSize, version.oldDigest, {version.patch.begin(), version.patch.end()}});
    }
    return parts;
  }

  Bytes Join() const {
    Bytes set(kSetHeaderBytes + versions.size() * kSetVersionEntryBytes + kContentDigestBytes);
    std::copy(std::begin(kPatchSetSignature), std::end(kPatchSetSignature), set.begin());
    StoreLE32(set.data() + 4, static_cast<std::uint32_t>(versions.size()));
    StoreLE64(set.data() + 8, sharedPatch.size());
    for (std::size_t i = 0; i < versions.size(); ++i) {
      std::uint8_t* const entry = set.data() + kSetHeaderBytes + i * kSetVersionEntryBytes;
      StoreLE64(entry, versions[i].oldSize);
      StoreContentDigest(entry + 8, versions[i].oldDigest);
      StoreLE64(entry + 24, versions[i].patch.size());
    }
    set.insert(set.end(), sharedPatch.begin(), sharedPatch.end());
    for (const Version& version : versions)
      set.insert(set.end(), version.patch.begin(), version.patch.end());
    testing::SealPatchSet(set);
    return set;
  }
};

// A small set of three versions, each lacking new records: its shared
// content is not empty.
struct SmallSet {
  std::vector<Bytes> olds = Releases(
      Records(0, 150, "a"), {{1000, Records(500, 10, "b")}, {3000, Records(600, 10, "c")}});
  Bytes newFile = Concat({olds.back(), Records(900, 60, "new")});
  Bytes bytes = MakeSet(olds, newFile);
  SetParts parts = SetParts::Of(bytes);

  Bytes Shared() const {
    MemoryReader nothing({});
    VectorSink shared;
    ApplyPatch(parts.sharedPatch, nothing, shared);
    return std::move(shared.Bytes());
  }
};

void StoreOldSize(Bytes& patch, std::uint64_t oldSize) {
  StoreLE64(patch.data() + kPatchOldSizeOffset, oldSize);
}

// The patch at `patch` said to store `more` bytes more than it does.
void GrowStoredSize(std::uint8_t* patch, std::uint64_t more) {
  StoreLE64(patch + kPatchStoredSizeOffset, LoadLE64(patch + kPatchStoredSizeOffset) + more);
}

// A set of one version more than a set may serve, each of them one it
// would serve: 64 made as a set, and one more made against the same
// shared content.
Bytes SetOfTooManyVersions() {
  const Bytes newFile = testing::EnglishText(2000);
  std::vector<Bytes> olds;
  for (std::uint32_t i = 0; i <= kMostSetVersions; ++i)
    olds.push_back(Concat({testing::EnglishText(300 + i), testing::RandomBytes(8, i)}));
  const Bytes last = olds.back();
  olds.pop_back();
  SetParts parts = SetParts::Of(MakeSet(olds, newFile));
  MemoryReader nothing({});
  VectorSink shared;
  ApplyPatch(parts.sharedPatch, nothing, shared);
  parts.versions.push_back({last.size(), DigestOf(last),
                            ybpack::MakePatch(Concat({last, shared.Bytes()}), newFile, {})});
  return parts.Join();
}

struct OutOfFormCase {
  const char* name;
  std::function<Bytes(const SmallSet&)> make;
};

// Each check of ReadPatchSet against a set that only it refuses: every
// digest sealed again after the change, and every other field as a set
// that reads would have it (where the reader would otherwise read past the
// set's end, the set lies at the end of readable memory).
TEST(PatchSet, EachCheckOfTheSetsFormRefusesWhatOnlyItCatches) {
  const SmallSet small;
  ASSERT_EQ(small.parts.Join(), small.bytes);
  ASSERT_GT(ReadPatchSet(small.bytes).sharedSize, 0u);
  const OutOfFormCase cases[] = {
      {"a signature other than the set's",
       [](const SmallSet& s) {
         Bytes set = s.bytes;
         set[3] ^= 0x02;
         testing::SealPatchSet(set);
         return set;
       }},
      {"shorter than its header, its number of versions cut",
       [](const SmallSet& s) { return Slice(s.bytes, 0, 7); }},
      {"no versions",
       [](const SmallSet& s) {
         SetParts parts = s.parts;
         parts.versions.clear();
         return parts.Join();
       }},
      {"more versions than a set serves", [](const SmallSet&) { return SetOfTooManyVersions(); }},
      {"its table digest cut at the set's end",
       [](const SmallSet& s) {
         return Slice(s.bytes, 0,
                      kSetHeaderBytes + 3 * kSetVersionEntryBytes + kContentDigestBytes - 1);
       }},
      {"a version's old digest changed, the table not sealed again",
       [](const SmallSet& s) {
         Bytes set = s.bytes;
         set[kSetHeaderBytes + kSetVersionEntryBytes + 8] ^= 0x01;
         return set;
       }},
      // The patch's own sizes say so too, so that only the set's bounds can
      // refuse it (the reader would read on past the set's end).
      {"the shared patch's size beyond the set",
       [](const SmallSet& s) {
         Bytes set = s.bytes;
         const std::size_t shared =
             kSetHeaderBytes + 3 * kSetVersionEntryBytes + kContentDigestBytes;
         StoreLE64(set.data() + 8, set.size() - shared + 1);
         GrowStoredSize(set.data() + shared, set.size() + 1 - shared - s.parts.sharedPatch.size());
         testing::SealPatchSet(set);
         return set;
       }},
      {"the last version's patch size beyond the set",
       [](const SmallSet& s) {
         Bytes set = s.bytes;
         std::uint8_t* const size = set.data() + kSetHeaderBytes + 2 * kSetVersionEntryBytes + 24;
         StoreLE64(size, LoadLE64(size) + 1);
         GrowStoredSize(set.data() + set.size() - s.parts.versions[2].patch.size(), 1);
         testing::SealPatchSet(set);
         return set;
       }},
      {"a byte after the last patch",
       [](const SmallSet& s) {
         return Concat({s.bytes, Bytes{0}});
       }},
      {"a shared patch whose OldSize is not 0",
       [](const SmallSet& s) {
         SetParts parts = s.parts;
         StoreOldSize(parts.sharedPatch, 1);
         return parts.Join();
       }},
      {"a version's OldSize one more than its patch's less the shared content",
       [](const SmallSet& s) {
         SetParts parts = s.parts;
         parts.versions[1].oldSize += 1;
         return parts.Join();
       }},
      // 2^64 - 1 + the shared size wraps round to the shared size - 1.
      {"a version's OldSize + the shared size wrapping round to its patch's",
       [](const SmallSet& s) {
         SetParts parts = s.parts;
         parts.versions[1].oldSize = std::numeric_limits<std::uint64_t>::max();
         StoreOldSize(parts.versions[1].patch, s.Shared().size() - 1);
         return parts.Join();
       }},
      {"a version making another new file of the same size",
       [](const SmallSet& s) {
         SetParts parts = s.parts;
         Bytes otherNew = s.newFile;
         otherNew[100] ^= 0x01;
         parts.versions[2].patch = ybpack::MakePatch(Concat({s.olds[2], s.Shared()}), otherNew, {});
         return parts.Join();
       }},
      {"a version making a new file of another size with the same digest",
       [](const SmallSet& s) {
         SetParts parts = s.parts;
         StoreLE64(parts.versions[2].patch.data() + kPatchNewSizeOffset, s.newFile.size() + 1);
         return parts.Join();
       }},
      {"the same version twice",
       [](const SmallSet& s) {
         SetParts parts = s.parts;
         parts.versions.push_back(parts.versions[0]);
         return parts.Join();
       }},
  };
  for (const OutOfFormCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes set = c.make(small);
    const testing::GuardedBytes guarded(set);
    EXPECT_THROW(ReadPatchSet(guarded.Bytes()), EReadError);
  }
}

// A set changed or cut anywhere, in its header, its table, the table's
// digest, the shared patch or any version's patch, is refused as it is
// read, before anything is decoded.
TEST(PatchSet, DamageAnywhereIsRefusedWhenTheSetIsRead) {
  const SmallSet small;
  const Bytes& set = small.bytes;
  ASSERT_NO_THROW(ReadPatchSet(set));
  for (std::size_t at = 0; at < set.size(); ++at) {
    const testing::GuardedBytes cut(Slice(set, 0, at));
    EXPECT_THROW(ReadPatchSet(cut.Bytes()), EReadError) << "cut at " << at;
    for (const std::uint8_t flip : {0x01, 0x80}) {
      Bytes changed = set;
      changed[at] ^= flip;
      const testing::GuardedBytes guarded(changed);
      EXPECT_THROW(ReadPatchSet(guarded.Bytes()), EReadError) << "byte " << at;
    }
  }
}

// ---- The old file followed by the shared content ----

// Reads of the old file, of the shared content and across the two give
// their bytes; a read past the end comes short.
TEST(PatchSet, OldWithSharedReadsTheOldFileThenTheSharedContent) {
  const Bytes oldFile = testing::RandomBytes(1000, 1);
  const Bytes sharedContent = testing::RandomBytes(500, 2);
  const Bytes both = Concat({oldFile, sharedContent});
  MemoryReader old(oldFile);
  VectorSink shared;
  shared.WriteBuffer(sharedContent.data(), sharedContent.size());
  OldWithShared reader(old, shared, sharedContent.size());
  EXPECT_EQ(reader.Size(), both.size());
  const struct {
    std::uint64_t offset;
    std::size_t count;
    std::size_t read;
  } reads[] = {
      {0, 1000, 1000},  {100, 200, 200},  {1000, 500, 500}, {1100, 300, 300},
      {900, 300, 300},  {999, 2, 2},      {0, 1500, 1500},  {1200, 300, 300},
      {1400, 300, 100}, {800, 1000, 700}, {1500, 10, 0},    {5000, 10, 0},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(std::to_string(r.offset) + " " + std::to_string(r.count));
    Bytes buffer(r.count, 0xEE);
    ASSERT_EQ(reader.ReadAt(r.offset, buffer.data(), r.count), r.read);
    EXPECT_EQ(Slice(buffer, 0, r.read), Slice(both, static_cast<std::size_t>(r.offset), r.read));
    EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(r.read), buffer.end(),
                            [](std::uint8_t b) { return b == 0xEE; }));
  }
}

// An old file that ends before its size (it changed under the reader):
// the read comes short where the old file did, and the shared content is
// not read in place of the bytes missing.
TEST(PatchSet, OldWithSharedComesShortWhereTheOldFileEndsEarly) {
  class UnreadShared final : public ReadBackSink {
   public:
    void ReadBack(std::uint64_t, void*, std::size_t) override {
      ADD_FAILURE() << "the shared content was read";
    }

   protected:
    void WriteExactly(const void*, std::size_t) override {}
  };
  const Bytes oldFile = testing::RandomBytes(1000, 1);
  const Bytes held = Slice(oldFile, 0, 900);
  testing::ShrunkReader old(held, oldFile.size());
  UnreadShared shared;
  OldWithShared reader(old, shared, 500);
  for (const std::uint64_t offset : {std::uint64_t{850}, std::uint64_t{950}}) {
    Bytes buffer(300);
    const std::size_t expected = offset < held.size() ? held.size() - offset : 0;
    EXPECT_EQ(reader.ReadAt(offset, buffer.data(), buffer.size()), expected) << offset;
    EXPECT_EQ(Slice(buffer, 0, expected), Slice(held, static_cast<std::size_t>(offset), expected));
  }
}

// ---- What the caller is told of the old file ----

// The version's patch reads the shared content through the old file
// followed by it, in pieces that run on from the old file's last bytes into
// the shared content; the caller (its progress, its digest) is told only of
// the old file's pieces and of the old file's part of those, each at its
// offset with its bytes, on one thread or three.
TEST(PatchSet, TheCallerIsToldOnlyOfTheOldFilesPieces) {
  const History history = Histories()[1];
  const Bytes bytes = MakeSet(history.olds, history.newFile, {.partSize = 16384});
  const PatchSet set = ReadPatchSet(bytes);
  const Bytes& oldFile = history.olds[0];
  const SetVersion& version = *FindSetVersion(set, oldFile.size(), DigestOf(oldFile));
  {
    // The pieces the version's patch reads, applied on its own.
    MemoryReader nothing({});
    VectorSink shared;
    ApplyPatch(set.sharedPatch, nothing, shared);
    const Bytes oldThenShared = Concat({oldFile, shared.Bytes()});
    MemoryReader reader(oldThenShared);
    DiscardingSink output;
    std::size_t beyond = 0, across = 0;
    ApplyPatch(version.patch, reader, output,
               {.oldRead = [&](std::uint64_t offset, std::span<const std::uint8_t> piece) {
                 beyond += offset >= oldFile.size();
                 across += offset < oldFile.size() && offset + piece.size() > oldFile.size();
               }});
    ASSERT_GT(beyond, 0u);
    ASSERT_GT(across, 0u);
  }
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    MemoryReader old(oldFile);
    VectorSink shared;
    VectorSink output;
    std::uint64_t told = 0;
    const auto oldRead = [&](std::uint64_t offset, std::span<const std::uint8_t> piece) {
      ASSERT_FALSE(piece.empty()) << offset;
      ASSERT_LE(offset + piece.size(), oldFile.size()) << offset;
      EXPECT_TRUE(std::equal(piece.begin(), piece.end(),
                             oldFile.begin() + static_cast<std::ptrdiff_t>(offset)))
          << offset;
      told += piece.size();
    };
    ApplySetVersion(set, version, old, shared, output, {.threads = threads, .oldRead = oldRead});
    EXPECT_EQ(output.Bytes(), history.newFile);
    EXPECT_GT(told, 0u);
  }
}

}  // namespace
}  // namespace updater
