// The patch set: one new file's patches from several old versions, the new
// content that they lack carried once for all of them.
//
// A single patch from an old version holds, coded, all the new content that
// version lacks; what a release adds is then carried again in the patch
// from every older version. A set carries the new bytes that the versions'
// own patches would code (their literals and stored runs, merged) once, as
// the shared content, made by a patch of its own from an empty old file.
// Each version's patch is an ordinary patch (patch_format.h) whose old file
// is that version's file followed by the shared content, so it copies the
// new content from there. A version's update decodes the shared content,
// then its own patch: no other version's instructions.
//
//   offset 0   "YB" 0x53 0x01  signature (checked)
//   offset 4   Versions        the old versions served, 1 to kMostSetVersions, 32-bit
//   offset 8   SharedSize      bytes of the shared content's patch, 64-bit
//   offset 16  the version table: for each version, kSetVersionEntryBytes:
//                OldSize    the old file's size, 64-bit
//                OldDigest  its content digest, 16 bytes
//                PatchSize  bytes of its patch, 64-bit
//   then       TableDigest     the content digest of the bytes before it, 16 bytes
//   then the shared content's patch (OldSize 0), then each version's patch
//   in table order; nothing after them.
//
// Each version's patch applies to the version's file followed by the shared
// content (its OldSize the version's OldSize + the shared content's size)
// or, for a version that is better off without the shared content, to the
// version's file alone (its OldSize the version's): that version's update
// decodes no shared content. A patch's OldDigest is not checked (the
// version's own is in the table). Every patch makes the same new file. No
// two versions have the same size and digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "byte_sink.h"
#include "content_digest.h"
#include "patch_decoder.h"
#include "patch_format.h"
#include "random_access_reader.h"

namespace updater {

inline constexpr std::uint8_t kPatchSetSignature[4] = {'Y', 'B', 0x53, 0x01};
inline constexpr std::size_t kSetHeaderBytes = 16;
inline constexpr std::size_t kSetVersionEntryBytes = 32;
inline constexpr std::uint32_t kMostSetVersions = 64;

struct SetVersion {
  std::uint64_t oldSize = 0;
  ContentDigest oldDigest;
  std::span<const std::uint8_t> patch;  // within the set
  bool usesShared = true;               // its patch applies to the old file and the shared content
};

struct PatchSet {
  std::span<const std::uint8_t> sharedPatch;
  std::uint64_t sharedSize = 0;  // the shared content's, decoded
  std::uint64_t newSize = 0;
  ContentDigest newDigest;
  std::vector<SetVersion> versions;
};

// Whether `bytes` begin with the set's signature (nothing else is checked).
bool LooksLikePatchSet(std::span<const std::uint8_t> bytes);

// The set held in memory, checked for form: its signature and table (its
// digest, the number of versions, no version twice), that its patches fill
// the rest exactly, and every patch's header (ReadPatchHeader: each is
// checked whole against its digest) and that they fit together as above.
// Raises EReadError otherwise.
PatchSet ReadPatchSet(std::span<const std::uint8_t> set);

// The version of this size and digest; nullptr when the set has none.
const SetVersion* FindSetVersion(const PatchSet& set, std::uint64_t oldSize,
                                 const ContentDigest& oldDigest);

// The old file followed by the shared content, read back from where it was
// decoded: the old file a version's patch applies to.
class OldWithShared final : public RandomAccessReader {
 public:
  OldWithShared(RandomAccessReader& old, ReadBackSink& shared, std::uint64_t sharedSize)
      : old_(old), shared_(shared), oldSize_(old.Size()), sharedSize_(sharedSize) {}

  std::uint64_t Size() const override { return oldSize_ + sharedSize_; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override;

 private:
  RandomAccessReader& old_;
  ReadBackSink& shared_;
  std::uint64_t oldSize_;
  std::uint64_t sharedSize_;
};

// Rebuilds the new file from `old`, of version `version` of `set`: decodes
// the shared content into `shared` (which must give it back: ReadBack),
// then applies the version's patch to the old file followed by it
// (ApplyPatch, with `options`; its oldRead is told of the old file's
// pieces alone, at their offsets in the old file). A version that does
// not use the shared content has its patch applied to the old file alone,
// and `shared` is left untouched. The old file's digest
// is the caller's to check (DigestOldFile). Raises what ApplyPatch raises.
void ApplySetVersion(const PatchSet& set, const SetVersion& version, RandomAccessReader& old,
                     ReadBackSink& shared, ReadBackSink& output, const ApplyOptions& options = {});

}  // namespace updater
