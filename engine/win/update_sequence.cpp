#include "update_sequence.h"

#include <string_view>
#include <vector>

#include "install_dir.h"
#include "payload_table.h"
#include "resource_stream.h"
#include "text.h"

namespace updater {

namespace {

PayloadDigests LoadPayloadDigests(HMODULE module) {
  const auto bytes = win::FindRcdata(module, kPayloadDigestsResource);
  return ParsePayloadDigests({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

}  // namespace

void UpdateGameFiles(const std::wstring& installDir, HMODULE module, const DecodeStep& decode) {
  const PayloadDigests digests = LoadPayloadDigests(module);
  for (const PayloadRow& row : PayloadTable)
    RemoveLeftovers(TargetPath(installDir, row.fileName));

  std::vector<StagedPayload> staged;
  staged.reserve(std::size(PayloadTable));
  for (const PayloadRow& row : PayloadTable) {
    staged.push_back(
        StagedPayload::Stage(module, row.resourceName, TargetPath(installDir, row.fileName),
                             FindDigest(digests, win::WideToUtf8(row.resourceName)), decode));
  }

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
