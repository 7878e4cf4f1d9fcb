#include "patch_set.h"

#include <algorithm>
#include <iterator>

#include "errors.h"
#include "little_endian.h"

namespace updater {

namespace {

[[noreturn]] void Damaged() {
  throw EReadError();
}

// Takes the next `count` bytes of `rest`, which must hold them.
std::span<const std::uint8_t> Take(std::span<const std::uint8_t>& rest, std::uint64_t count) {
  if (count > rest.size()) Damaged();
  const auto taken = rest.first(static_cast<std::size_t>(count));
  rest = rest.subspan(taken.size());
  return taken;
}

}  // namespace

bool LooksLikePatchSet(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= std::size(kPatchSetSignature) &&
         std::equal(std::begin(kPatchSetSignature), std::end(kPatchSetSignature), bytes.begin());
}

PatchSet ReadPatchSet(std::span<const std::uint8_t> set) {
  if (set.size() < kSetHeaderBytes || !LooksLikePatchSet(set)) Damaged();
  const std::uint32_t versions = LoadLE32(set.data() + 4);
  if (versions == 0 || versions > kMostSetVersions) Damaged();
  const std::size_t tableEnd = kSetHeaderBytes + versions * kSetVersionEntryBytes;
  if (set.size() < tableEnd + kContentDigestBytes) Damaged();
  if (LoadContentDigest(set.data() + tableEnd) != DigestOf(set.first(tableEnd))) Damaged();

  std::span<const std::uint8_t> rest = set.subspan(tableEnd + kContentDigestBytes);
  PatchSet result;
  result.sharedPatch = Take(rest, LoadLE64(set.data() + 8));
  const PatchHeader shared = ReadPatchHeader(result.sharedPatch);
  if (shared.oldSize != 0) Damaged();
  result.sharedSize = shared.newSize;

  for (std::uint32_t i = 0; i < versions; ++i) {
    const std::uint8_t* const entry = set.data() + kSetHeaderBytes + i * kSetVersionEntryBytes;
    SetVersion& version = result.versions.emplace_back();
    version.oldSize = LoadLE64(entry);
    version.oldDigest = LoadContentDigest(entry + 8);
    version.patch = Take(rest, LoadLE64(entry + 24));
    const PatchHeader header = ReadPatchHeader(version.patch);
    version.usesShared = header.oldSize != version.oldSize;
    if (version.usesShared && (version.oldSize > UINT64_MAX - result.sharedSize ||
                               header.oldSize != version.oldSize + result.sharedSize)) {
      Damaged();
    }
    if (i == 0) {
      result.newSize = header.newSize;
      result.newDigest = header.newDigest;
    } else if (header.newSize != result.newSize || header.newDigest != result.newDigest) {
      Damaged();
    }
    if (std::count_if(result.versions.begin(), result.versions.end(), [&](const SetVersion& other) {
          return other.oldSize == version.oldSize && other.oldDigest == version.oldDigest;
        }) != 1) {
      Damaged();
    }
  }
  if (!rest.empty()) Damaged();
  return result;
}

const SetVersion* FindSetVersion(const PatchSet& set, std::uint64_t oldSize,
                                 const ContentDigest& oldDigest) {
  for (const SetVersion& version : set.versions) {
    if (version.oldSize == oldSize && version.oldDigest == oldDigest) return &version;
  }
  return nullptr;
}

std::size_t OldWithShared::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  auto* const bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  if (offset < oldSize_) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, oldSize_ - offset));
    done = old_.ReadAt(offset, bytes, want);
    if (done != want) return done;
  }
  const std::uint64_t at = offset + done - oldSize_;
  if (done == count || at >= sharedSize_) return done;
  const std::size_t take =
      static_cast<std::size_t>(std::min<std::uint64_t>(count - done, sharedSize_ - at));
  shared_.ReadBack(at, bytes + done, take);
  return done + take;
}

void ApplySetVersion(const PatchSet& set, const SetVersion& version, RandomAccessReader& old,
                     ReadBackSink& shared, ReadBackSink& output, const ApplyOptions& options) {
  if (!version.usesShared) {
    ApplyPatch(version.patch, old, output, options);
    return;
  }
  MemoryReader nothing({});
  ApplyPatch(set.sharedPatch, nothing, shared, {.threads = options.threads});
  OldWithShared oldThenShared(old, shared, set.sharedSize);
  ApplyOptions versionOptions{.threads = options.threads};
  // Only the old file's pieces are the caller's: its progress and its digest.
  const std::uint64_t oldSize = old.Size();
  if (options.oldRead) {
    versionOptions.oldRead = [&](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
      if (offset >= oldSize) return;
      options.oldRead(offset, bytes.first(static_cast<std::size_t>(
                                  std::min<std::uint64_t>(bytes.size(), oldSize - offset))));
    };
  }
  ApplyPatch(version.patch, oldThenShared, output, versionOptions);
}

}  // namespace updater
