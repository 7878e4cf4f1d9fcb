// How an update brings each game file to the new version, from what the
// updater carries. An updater built from the new files alone carries each
// whole, packed (the payload containers and their checksum record); a patch
// updater carries patches from the older versions it was built from (the
// patch index and its patches), and may carry the whole files as well.
//
// A patch updater tells each game file's version by its size and content
// digest, each file on its own: a file that is the new version already is
// left as it is; one of a version it has a patch from is rebuilt from that
// patch; any other, or a missing one, is written whole where the updater
// carries it, and otherwise fails the update (EUnknownVersion). Where the
// size names one version it has a patch from, and only that, the digest is
// taken beside the rebuild (staged_contents.h); otherwise (two versions of
// that size, or the new version's size) before anything is written.
//
// A patch resource may be a patch set (patch_set.h): the patches from
// several versions, with the new content they lack carried once. Each of
// its versions is a version the updater has a patch from, told as any
// other; single patches and sets may stand side by side.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "content_digest.h"
#include "free_space.h"
#include "hold_patience.h"
#include "old_game_file.h"
#include "patch_set.h"
#include "payload_checksum.h"
#include "payload_table.h"
#include "update_progress.h"

namespace updater {

// How one game file's staged file is written.
struct FilePlan {
  enum class Source {
    Untouched,  // the new version already: nothing is written
    Whole,      // the new version's container, decoded
    Patch,      // the patch, applied to the open old file
  };
  Source source = Source::Whole;
  std::size_t row = 0;  // in the PayloadTable
  std::wstring target;  // as the player's folder spells it
  // The game file, open from when it was first looked at until its new
  // version is staged; none where there is no file.
  std::optional<win::OldGameFile> old;
  std::uint64_t newSize = 0;
  // Whole: the new version, packed, and what it decodes to.
  std::span<const std::uint8_t> container;
  PayloadChecksum wholeChecksum;
  // Patch: the patch from the old file's version, and, where that version
  // was told by the size alone, the digest that must confirm it. Where the
  // version is one of a set's, the set and its entry: the shared content is
  // decoded first, beside the target (SharedFileName), and the patch
  // applies to the old file followed by it.
  std::span<const std::uint8_t> patch;
  const PatchSet* set = nullptr;
  const SetVersion* setVersion = nullptr;
  std::optional<ContentDigest> oldDigestToConfirm;

  // The bytes of shared content its staging decodes: none but from a set
  // version that uses it.
  std::uint64_t SharedSize() const { return set && setVersion->usesShared ? set->sharedSize : 0; }
};

// What the updater carries, read from its resources: raises EReadError when
// they are damaged or incomplete (no checksum record, no line for a payload,
// a malformed patch index, patch header or patch set, a patch or set that
// does not make the new version the index records).
class CarriedPayloads {
 public:
  explicit CarriedPayloads(HMODULE module);
  // Its patches point into its own sets: never copied.
  CarriedPayloads(const CarriedPayloads&) = delete;
  CarriedPayloads& operator=(const CarriedPayloads&) = delete;

  bool IsPatchUpdater() const { return patchUpdater_; }
  // The bytes Plan reads of the game file of PayloadTable row `row` that
  // is now `currentSize` bytes long (nothing: missing) to tell its version:
  // all of it when its size is one of a version the updater knows, else
  // none.
  std::uint64_t BytesReadToTellVersion(std::size_t row,
                                       std::optional<std::uint64_t> currentSize) const;
  // The bytes staging that file writes at most: the new version, and the
  // most shared content that a set version of that size decodes first.
  std::uint64_t BytesWrittenToStage(std::size_t row,
                                    std::optional<std::uint64_t> currentSize) const;

  // Decides how the game file `target` of row `row`, open as `old` (none:
  // missing), is brought to the new version. Where it must, reads its
  // digest first, in bounded pieces, telling `progress` of each. Shared
  // content counted by BytesWrittenToStage that the plan does not decode
  // is told to `progress` as done. EUnknownVersion when it cannot be
  // brought up to date.
  FilePlan Plan(std::size_t row, std::wstring target, std::optional<win::OldGameFile> old,
                ProgressMeter& progress) const;
  // The plan for a file of no version the updater has a patch from: written
  // whole where the updater carries it, else EUnknownVersion.
  void PlanWhole(FilePlan& plan) const;

 private:
  struct Patch {
    std::uint64_t oldSize;
    ContentDigest oldDigest;
    std::span<const std::uint8_t> bytes;
    const PatchSet* set = nullptr;  // the set it is of, with its entry there
    const SetVersion* setVersion = nullptr;
  };
  struct Carried {
    bool whole = false;  // carried whole, in a container with its checksum
    PayloadChecksum wholeChecksum;
    std::uint64_t newSize = 0;
    ContentDigest newDigest;  // a patch updater's
    std::vector<Patch> patches;
    std::deque<PatchSet> sets;  // where patches point: growing a deque moves nothing in it
  };
  // Reads the patch or set resource `name` of a file whose new version
  // `carried` records, adding its patches.
  void ReadPatchResource(Carried& carried, const std::string& name) const;
  // The patches from versions of this size.
  std::vector<const Patch*> PatchesFrom(const Carried& carried, std::uint64_t size) const;
  // The largest shared content of a set version of this size (0: none).
  std::uint64_t MostSharedFrom(const Carried& carried, std::uint64_t size) const;
  FilePlan PlanByVersion(std::size_t row, std::wstring target, std::optional<win::OldGameFile> old,
                         ProgressMeter& progress) const;
  static void UsePatch(FilePlan& plan, const Patch& patch);

  HMODULE module_;
  bool patchUpdater_;
  std::vector<Carried> rows_;  // in PayloadTable order
};

// Plans the update of every file of the PayloadTable in `installDir`:
// removes the leftovers of an interrupted earlier run beside each; opens
// each game file (OldGameFile::Open) before anything is read, so that one
// that cannot be replaced fails the update at once; tells `progress` what
// the update will read and write; then plans each file
// (CarriedPayloads::Plan).
std::vector<FilePlan> PlanUpdate(const CarriedPayloads& carried, const std::wstring& installDir,
                                 win::HoldPatience& patience, ProgressMeter& progress);

// The room staging and replacing the planned files takes: the staged
// files, and the largest of the shared contents decoded beside them.
RoomNeeded RoomToStage(const std::vector<FilePlan>& plans);

}  // namespace updater
