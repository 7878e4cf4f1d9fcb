#include "patch_set_diff.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "content_digest.h"
#include "little_endian.h"
#include "parallel_parts.h"
#include "patch_set.h"

namespace ybpack {

namespace {

// The costs of all the versions, summed block by block, in block order.
BlockCosts SummedCosts(std::span<const BlockCosts> versions) {
  BlockCosts all;
  for (const BlockCosts& costs : versions)
    all.insert(all.end(), costs.begin(), costs.end());
  std::sort(all.begin(), all.end(),
            [](const BlockCost& a, const BlockCost& b) { return a.block < b.block; });
  BlockCosts sums;
  for (const BlockCost& cost : all) {
    if (!sums.empty() && sums.back().block == cost.block) {
      sums.back().bytes += cost.bytes;
    } else {
      sums.push_back(cost);
    }
  }
  return sums;
}

}  // namespace

std::vector<NewRange> SharedRanges(std::span<const BlockCosts> versions, const BlockCosts& alone,
                                   std::uint64_t newSize) {
  std::vector<NewRange> shared;
  auto aloneAt = alone.begin();
  for (const BlockCost& cost : SummedCosts(versions)) {
    while (aloneAt != alone.end() && aloneAt->block < cost.block)
      ++aloneAt;
    const std::uint64_t onItsOwn =
        aloneAt != alone.end() && aloneAt->block == cost.block ? aloneAt->bytes : 0;
    if (cost.bytes <= onItsOwn + kSharedBlockMargin) continue;
    const std::uint64_t begin = cost.block * kCostBlock;
    const std::uint64_t length = std::min(kCostBlock, newSize - begin);
    if (!shared.empty() && shared.back().begin + shared.back().length == begin) {
      shared.back().length += length;
    } else {
      shared.push_back({begin, length});
    }
  }
  return shared;
}

namespace {

struct Version {
  std::span<const std::uint8_t> file;
  updater::ContentDigest digest;
};

// The old files, each version once.
std::vector<Version> DistinctVersions(std::span<const std::span<const std::uint8_t>> oldFiles) {
  std::vector<Version> versions;
  for (const std::span<const std::uint8_t> file : oldFiles) {
    const updater::ContentDigest digest = updater::DigestOf(file);
    if (std::none_of(versions.begin(), versions.end(), [&](const Version& version) {
          return version.file.size() == file.size() && version.digest == digest;
        })) {
      versions.push_back({file, digest});
    }
  }
  return versions;
}

std::vector<std::uint8_t> Gather(std::span<const std::uint8_t> newFile,
                                 std::span<const NewRange> ranges) {
  std::vector<std::uint8_t> bytes;
  for (const NewRange& range : ranges) {
    const auto run = newFile.subspan(range.begin, range.length);
    bytes.insert(bytes.end(), run.begin(), run.end());
  }
  return bytes;
}

// The set's bytes (patch_set.h) around its patches.
std::vector<std::uint8_t> AssembleSet(std::span<const Version> versions,
                                      std::span<const std::uint8_t> sharedPatch,
                                      std::span<const std::vector<std::uint8_t>> patches) {
  const std::size_t tableEnd =
      updater::kSetHeaderBytes + versions.size() * updater::kSetVersionEntryBytes;
  std::vector<std::uint8_t> set(tableEnd + updater::kContentDigestBytes);
  std::copy(std::begin(updater::kPatchSetSignature), std::end(updater::kPatchSetSignature),
            set.begin());
  updater::StoreLE32(set.data() + 4, static_cast<std::uint32_t>(versions.size()));
  updater::StoreLE64(set.data() + 8, sharedPatch.size());
  for (std::size_t i = 0; i < versions.size(); ++i) {
    std::uint8_t* const entry =
        set.data() + updater::kSetHeaderBytes + i * updater::kSetVersionEntryBytes;
    updater::StoreLE64(entry, versions[i].file.size());
    updater::StoreContentDigest(entry + 8, versions[i].digest);
    updater::StoreLE64(entry + 24, patches[i].size());
  }
  updater::StoreContentDigest(set.data() + tableEnd,
                              updater::DigestOf(std::span(set).first(tableEnd)));
  set.insert(set.end(), sharedPatch.begin(), sharedPatch.end());
  for (const std::vector<std::uint8_t>& patch : patches) {
    set.insert(set.end(), patch.begin(), patch.end());
  }
  return set;
}

// Runs task(i) for i from 0 to count - 1. Where the files are small, the
// diff of one of them keeps few threads busy (one part of the new file at
// a time, kDiffPartSize): the tasks then run at once, as many as `threads`,
// their diffs on the threads left; larger files take all the threads in
// turn, so that no more than one diff's index is held at a time.
void RunDiffs(std::size_t count, std::uint64_t largestFiles, const DiffOptions& options,
              const std::function<void(std::size_t task, const DiffOptions& options)>& task) {
  const unsigned atOnce = largestFiles <= kSmallDiffBytes
                              ? static_cast<unsigned>(std::min<std::size_t>(count, options.threads))
                              : 1;
  DiffOptions each = options;
  each.threads = std::max(1u, options.threads / atOnce);
  ParsePartsInOrder(
      count, atOnce,
      [&](std::size_t i) {
        task(i, each);
        return TokenList{};
      },
      [](const TokenList&) {});
}

}  // namespace

std::vector<std::uint8_t> MakePatchSet(std::span<const std::span<const std::uint8_t>> oldFiles,
                                       std::span<const std::uint8_t> newFile,
                                       const DiffOptions& options) {
  const std::vector<Version> versions = DistinctVersions(oldFiles);
  if (versions.empty() || versions.size() > updater::kMostSetVersions) {
    throw std::invalid_argument("MakePatchSet: a set serves 1 to 64 old versions");
  }
  std::uint64_t largestOld = 0;
  for (const Version& version : versions) {
    largestOld = std::max<std::uint64_t>(largestOld, version.file.size());
  }
  const std::uint64_t largestFiles = largestOld + newFile.size();

  // Where each version's own patch would spend its bytes, and (the last
  // task) where the new file coded on its own would.
  std::vector<BlockCosts> costs(versions.size());
  std::vector<std::vector<std::uint8_t>> ownPatches(versions.size());
  BlockCosts alone;
  RunDiffs(versions.size() + 1, largestFiles, options, [&](std::size_t i, const DiffOptions& each) {
    if (i == versions.size()) {
      MakePatch({}, newFile, each, &alone);
    } else {
      ownPatches[i] = MakePatch(versions[i].file, newFile, each, &costs[i]);
    }
  });

  const std::vector<std::uint8_t> shared =
      Gather(newFile, SharedRanges(costs, alone, newFile.size()));
  // Each version's patch from its old file followed by the shared content,
  // and (the last task) the shared content's own.
  std::vector<std::vector<std::uint8_t>> patches(versions.size() + 1);
  RunDiffs(versions.size() + 1, largestFiles + shared.size(), options,
           [&](std::size_t i, const DiffOptions& each) {
             if (i == versions.size()) {
               patches[i] = MakePatch({}, shared, each);
               return;
             }
             std::vector<std::uint8_t> oldThenShared(versions[i].file.begin(),
                                                     versions[i].file.end());
             oldThenShared.insert(oldThenShared.end(), shared.begin(), shared.end());
             patches[i] = MakePatch(oldThenShared, newFile, each);
           });
  const std::vector<std::uint8_t> sharedPatch = std::move(patches.back());
  patches.pop_back();
  // A version whose own patch is hardly larger keeps it, and its update
  // decodes no shared content.
  for (std::size_t i = 0; i < versions.size(); ++i) {
    if (ownPatches[i].size() <= patches[i].size() + sharedPatch.size() / kOwnPatchAllowance) {
      patches[i] = std::move(ownPatches[i]);
    }
  }
  return AssembleSet(versions, sharedPatch, patches);
}

}  // namespace ybpack
