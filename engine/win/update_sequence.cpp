#include "update_sequence.h"

#include <vector>

#include "errors.h"
#include "load_rcdata.h"
#include "payload_table.h"
#include "target_path.h"
#include "text.h"

namespace updater {

namespace {

PayloadDigests LoadPayloadDigests(HMODULE module) {
  std::span<const std::uint8_t> record;
  try {
    record = win::LoadRcdata(module, kPayloadDigestsResource);
  } catch (const EResNotFound&) {
    // Without its digests an updater cannot tell a damaged payload from a
    // sound one: it is treated as damaged.
    throw EReadError();
  }
  return ParsePayloadDigests({reinterpret_cast<const char*>(record.data()), record.size()});
}

PayloadDigest DigestOf(const PayloadDigests& digests, const PayloadRow& row) {
  const auto digest = FindDigest(digests, row.digestName);
  if (!digest) throw EReadError();  // no line for this payload: as damaged as no record
  return *digest;
}

}  // namespace

void UpdateGameFiles(const std::wstring& installDir, HMODULE module,
                     const UpdateProgress& progress) {
  const PayloadDigests digests = LoadPayloadDigests(module);
  PayloadDigest expected[std::size(PayloadTable)];
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < std::size(PayloadTable); ++i) {
    expected[i] = DigestOf(digests, PayloadTable[i]);
    total += expected[i].size;
  }
  // Both targets are looked at before anything is decoded, so that a game
  // still running fails the update at once, not after a long decode. They
  // are opened for replacing before the leftovers beside them are removed,
  // so a folder the player may not write to fails there, at once.
  win::HoldPatience patience;
  for (const PayloadRow& row : PayloadTable)
    CheckReplaceable(TargetPath(installDir, row.fileName), patience);
  for (const PayloadRow& row : PayloadTable)
    RemoveLeftovers(TargetPath(installDir, row.fileName), patience);

  std::uint64_t written = 0;
  const BlockWritten onBlockWritten = [&](std::size_t bytes) {
    written += bytes;
    if (progress) progress(written, total);
  };
  std::vector<StagedPayload> staged;
  staged.reserve(std::size(PayloadTable));
  for (std::size_t i = 0; i < std::size(PayloadTable); ++i) {
    const PayloadRow& row = PayloadTable[i];
    const auto container = win::LoadRcdata(module, row.resourceName);
    staged.push_back(StagedPayload::Stage(
        container, expected[i], TargetPath(installDir, row.fileName), patience, onBlockWritten));
  }
  CommitAll(staged);
}

void CommitAll(std::span<StagedPayload> staged) {
  std::size_t committed = 0;
  try {
    for (; committed < staged.size(); ++committed)
      staged[committed].Commit();
  } catch (...) {
    // Undone in reverse order; a file that cannot be put back leaves the
    // game half-updated, which the player must hear of.
    const StagedPayload* stillNew = nullptr;
    while (committed > 0) {
      StagedPayload& payload = staged[--committed];
      if (!payload.Rollback()) stillNew = &payload;
    }
    if (stillNew) throw EUpdateIncomplete(win::WideToUtf8(stillNew->Target()));
    throw;
  }
  for (StagedPayload& payload : staged)
    payload.Finish();
}

}  // namespace updater
