#include "update_sequence.h"

#include <vector>

#include "errors.h"
#include "load_rcdata.h"
#include "payload_table.h"
#include "target_path.h"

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

void UpdateGameFiles(const std::wstring& installDir, HMODULE module) {
  const PayloadDigests digests = LoadPayloadDigests(module);
  for (const PayloadRow& row : PayloadTable)
    RemoveLeftovers(TargetPath(installDir, row.fileName));

  std::vector<StagedPayload> staged;
  staged.reserve(std::size(PayloadTable));
  for (const PayloadRow& row : PayloadTable) {
    const auto container = win::LoadRcdata(module, row.resourceName);
    staged.push_back(StagedPayload::Stage(container, DigestOf(digests, row),
                                          TargetPath(installDir, row.fileName)));
  }
  CommitAll(staged);
}

void CommitAll(std::span<StagedPayload> staged) {
  std::size_t committed = 0;
  try {
    for (; committed < staged.size(); ++committed)
      staged[committed].Commit();
  } catch (...) {
    while (committed > 0)
      staged[--committed].Rollback();
    throw;
  }
  for (StagedPayload& payload : staged)
    payload.Finish();
}

}  // namespace updater
