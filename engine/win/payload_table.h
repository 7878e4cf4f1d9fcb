// The files an update writes, and where their contents come from.
#pragma once

#include <string_view>

namespace updater {

// One file an update writes.
struct PayloadRow {
  const wchar_t* resourceName;  // the RCDATA resource holding its container
  std::string_view digestName;  // its line in the digest record (the same name)
  const wchar_t* fileName;      // the game file it becomes, in the install folder
};

// The files an update writes, in order.
inline constexpr PayloadRow PayloadTable[] = {
    {L"EXE", "EXE", L"TORUMIKA.EXE"},
    {L"DAT", "DAT", L"kv_data.kvb"},
};

// The RCDATA resource holding the digest record of the payloads: what each
// decodes to (CRC-32 and size). Every updater carries it; one without it, or
// without a line for a payload, is damaged and updates nothing.
inline constexpr const wchar_t* kPayloadDigestsResource = L"CHECKSUMS";

// The RCDATA resource of a patch updater that lists, for each payload, its
// new version and the patches (resources of their own, patch_index.h) that
// make it from older versions. An updater that carries it is a patch
// updater; one that does not carries the whole files.
inline constexpr const wchar_t* kPatchIndexResource = L"PATCHES";

}  // namespace updater
