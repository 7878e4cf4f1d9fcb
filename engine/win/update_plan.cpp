#include "update_plan.h"

#include <algorithm>
#include <utility>

#include "errors.h"
#include "load_rcdata.h"
#include "patch_decoder.h"
#include "patch_index.h"
#include "patch_set.h"
#include "staged_payload.h"
#include "target_path.h"
#include "text.h"

namespace updater {

namespace {

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

PayloadChecksums LoadPayloadChecksums(HMODULE module) {
  std::span<const std::uint8_t> record;
  try {
    record = win::LoadRcdata(module, kChecksumsResource);
  } catch (const EResNotFound&) {
    // Without its checksums an updater cannot tell a damaged payload from a
    // sound one: it is treated as damaged.
    throw EReadError();
  }
  return ParsePayloadChecksums(AsText(record));
}

PayloadChecksum ChecksumOf(const PayloadChecksums& checksums, const PayloadRow& row) {
  const auto checksum = FindChecksum(checksums, win::WideToUtf8(row.resourceName));
  if (!checksum) throw EReadError();  // no line for this payload: as damaged as no record
  return *checksum;
}

}  // namespace

CarriedPayloads::CarriedPayloads(HMODULE module)
    : module_(module),
      patchUpdater_(win::HasRcdata(module, kPatchIndexResource)),
      rows_(std::size(PayloadTable)) {
  // The whole files: always in an updater built from the new files alone,
  // and in a patch updater built to serve any version.
  if (!patchUpdater_ || win::HasRcdata(module, kChecksumsResource)) {
    const PayloadChecksums checksums = LoadPayloadChecksums(module);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      rows_[i].whole = true;
      rows_[i].wholeChecksum = ChecksumOf(checksums, PayloadTable[i]);
      rows_[i].newSize = rows_[i].wholeChecksum.size;
    }
  }
  if (!patchUpdater_) return;
  const PatchIndex index = ParsePatchIndex(AsText(win::LoadRcdata(module, kPatchIndexResource)));
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const PatchedFile* file = FindPatchedFile(index, win::WideToUtf8(PayloadTable[i].resourceName));
    if (!file) throw EReadError();  // a patch updater knows every file's new version
    Carried& row = rows_[i];
    if (row.whole && row.newSize != file->newSize) throw EReadError();
    row.newSize = file->newSize;
    row.newDigest = file->newDigest;
    for (const std::string& name : file->patches)
      ReadPatchResource(row, name);
  }
}

void CarriedPayloads::ReadPatchResource(Carried& carried, const std::string& name) const {
  const auto bytes = win::LoadRcdata(module_, win::Utf8ToWide(name).c_str());
  // A patch or set that does not make the recorded new version is damaged:
  // the decoder checks what it makes against the patch's own header only.
  const auto requireNewVersion = [&](std::uint64_t newSize, const ContentDigest& newDigest) {
    if (newSize != carried.newSize || newDigest != carried.newDigest) throw EReadError();
  };
  if (!LooksLikePatchSet(bytes)) {
    const PatchHeader header = ReadPatchHeader(bytes);
    requireNewVersion(header.newSize, header.newDigest);
    carried.patches.push_back({header.oldSize, header.oldDigest, bytes});
    return;
  }
  // Every patch of the set is checked here, whole, before anything is
  // written: a damaged one fails the update as a damaged patch does.
  const PatchSet& set = carried.sets.emplace_back(ReadPatchSet(bytes));
  requireNewVersion(set.newSize, set.newDigest);
  for (const SetVersion& version : set.versions)
    carried.patches.push_back({version.oldSize, version.oldDigest, version.patch, &set, &version});
}

std::vector<const CarriedPayloads::Patch*> CarriedPayloads::PatchesFrom(const Carried& carried,
                                                                        std::uint64_t size) const {
  std::vector<const Patch*> patches;
  for (const Patch& patch : carried.patches) {
    if (patch.oldSize == size) patches.push_back(&patch);
  }
  return patches;
}

std::uint64_t CarriedPayloads::MostSharedFrom(const Carried& carried, std::uint64_t size) const {
  std::uint64_t most = 0;
  for (const Patch* patch : PatchesFrom(carried, size)) {
    if (patch->set && patch->setVersion->usesShared) most = std::max(most, patch->set->sharedSize);
  }
  return most;
}

std::uint64_t CarriedPayloads::BytesReadToTellVersion(
    std::size_t row, std::optional<std::uint64_t> currentSize) const {
  const Carried& carried = rows_.at(row);
  if (!patchUpdater_ || !currentSize) return 0;
  const bool known = *currentSize == carried.newSize || !PatchesFrom(carried, *currentSize).empty();
  return known ? *currentSize : 0;
}

std::uint64_t CarriedPayloads::BytesWrittenToStage(std::size_t row,
                                                   std::optional<std::uint64_t> currentSize) const {
  const Carried& carried = rows_.at(row);
  return carried.newSize + (currentSize ? MostSharedFrom(carried, *currentSize) : 0);
}

FilePlan CarriedPayloads::Plan(std::size_t row, std::wstring target,
                               std::optional<win::OldGameFile> old, ProgressMeter& progress) const {
  const std::uint64_t sharedCounted = old ? MostSharedFrom(rows_.at(row), old->Size()) : 0;
  FilePlan plan = PlanByVersion(row, std::move(target), std::move(old), progress);
  // BytesWrittenToStage counted the most shared content a version of this
  // size decodes: what this plan does not decode is done now.
  if (const std::uint64_t unused = sharedCounted - plan.SharedSize()) progress.Advance(unused);
  return plan;
}

FilePlan CarriedPayloads::PlanByVersion(std::size_t row, std::wstring target,
                                        std::optional<win::OldGameFile> old,
                                        ProgressMeter& progress) const {
  const Carried& carried = rows_.at(row);
  FilePlan plan{
      .row = row, .target = std::move(target), .old = std::move(old), .newSize = carried.newSize};
  if (!patchUpdater_ || !plan.old) {
    PlanWhole(plan);
    return plan;
  }
  const std::uint64_t size = plan.old->Size();
  const std::vector<const Patch*> patches = PatchesFrom(carried, size);
  const bool ofTheNewSize = size == carried.newSize;
  if (patches.size() == 1 && !ofTheNewSize) {
    UsePatch(plan, *patches.front());
    plan.oldDigestToConfirm = patches.front()->oldDigest;
    return plan;
  }
  if (ofTheNewSize || !patches.empty()) {
    std::uint64_t told = 0;
    const ContentDigest digest = DigestOldFile(*plan.old, [&](std::uint64_t done) {
      progress.Advance(done - told);
      told = done;
    });
    if (ofTheNewSize && digest == carried.newDigest) {
      plan.source = FilePlan::Source::Untouched;
      plan.old.reset();  // never staged: let go at once
      return plan;
    }
    for (const Patch* patch : patches) {
      if (digest == patch->oldDigest) {
        UsePatch(plan, *patch);
        return plan;
      }
    }
  }
  PlanWhole(plan);
  return plan;
}

void CarriedPayloads::UsePatch(FilePlan& plan, const Patch& patch) {
  plan.source = FilePlan::Source::Patch;
  plan.patch = patch.bytes;
  plan.set = patch.set;
  plan.setVersion = patch.setVersion;
}

void CarriedPayloads::PlanWhole(FilePlan& plan) const {
  const Carried& carried = rows_.at(plan.row);
  if (!carried.whole) throw EUnknownVersion(win::WideToUtf8(plan.target));
  plan.source = FilePlan::Source::Whole;
  plan.container = win::LoadRcdata(module_, PayloadTable[plan.row].resourceName);
  plan.wholeChecksum = carried.wholeChecksum;
  plan.patch = {};
  plan.set = nullptr;
  plan.setVersion = nullptr;
  plan.oldDigestToConfirm.reset();
}

std::vector<FilePlan> PlanUpdate(const CarriedPayloads& carried, const std::wstring& installDir,
                                 win::HoldPatience& patience, ProgressMeter& progress) {
  constexpr std::size_t kFiles = std::size(PayloadTable);
  std::wstring targets[kFiles];
  std::optional<win::OldGameFile> files[kFiles];
  for (std::size_t i = 0; i < kFiles; ++i)
    targets[i] = TargetPath(installDir, PayloadTable[i].fileName);
  // The leftovers first: a backup that an interrupted run left is a second
  // name of its game file, which cannot be removed while the file is held.
  // Then every game file is opened before anything is read or decoded, so
  // that a game still running, or a folder the player may not write to,
  // fails the update at once, not after a long decode.
  for (const std::wstring& target : targets)
    RemoveLeftovers(target, patience);
  for (std::size_t i = 0; i < kFiles; ++i)
    files[i] = win::OldGameFile::Open(win::FilePath(targets[i]), patience);

  // The progress counts the bytes of the files read to tell their
  // versions and of the new files (and shared contents) written; a file
  // found new already counts as written.
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < kFiles; ++i) {
    const auto size = files[i] ? std::optional(files[i]->Size()) : std::nullopt;
    total += carried.BytesReadToTellVersion(i, size) + carried.BytesWrittenToStage(i, size);
  }
  progress.Plan(total);

  std::vector<FilePlan> plans;
  for (std::size_t i = 0; i < kFiles; ++i)
    plans.push_back(carried.Plan(i, targets[i], std::move(files[i]), progress));
  return plans;
}

RoomNeeded RoomToStage(const std::vector<FilePlan>& plans) {
  RoomNeeded room;
  for (const FilePlan& plan : plans) {
    if (plan.source == FilePlan::Source::Untouched) continue;
    room.staged += plan.newSize;
    room.largestShared = std::max(room.largestShared, plan.SharedSize());
    if (!plan.old) continue;
    room.largestReplaced = std::max(room.largestReplaced, plan.old->Size());
    room.replacedFile = plan.old->Handle();
  }
  return room;
}

}  // namespace updater
