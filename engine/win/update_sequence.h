#pragma once

#include <windows.h>

#include <string>

#include "decoder.h"
#include "extract_payload.h"

namespace updater {

// Writes every file of the PayloadTable into `installDir`, all or nothing.
// First each payload is staged beside its target, in table order; then the
// targets are replaced in table order. If a replacement is refused, the ones
// already made are undone, so that the game keeps its old files together.
// Leftovers of an interrupted earlier run are removed first. Failures are
// raised with the text of the failing step, naming its target or resource.
void UpdateGameFiles(const std::wstring& installDir, HMODULE module = GetModuleHandleW(nullptr),
                     const DecodeStep& decode = &DecodeStream);

}  // namespace updater
