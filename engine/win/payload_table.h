#pragma once

namespace updater {

// One file an update writes: the RCDATA resource that carries it and the
// name of the game file it becomes.
struct PayloadRow {
  const wchar_t* resourceName;
  const wchar_t* fileName;
};

// The files an update writes, in order.
inline constexpr PayloadRow PayloadTable[] = {
    {L"EXE", L"TORUMIKA.EXE"},
    {L"DAT", L"kv_data.kvb"},
};

// The RCDATA resource holding the digests of the payloads (absent in an
// updater built without them; then nothing is checked).
inline constexpr const wchar_t* kPayloadDigestsResource = L"CHECKSUMS";

}  // namespace updater
