// What the start button does to the game's files: all or nothing.
#pragma once

#include <windows.h>

#include <span>
#include <string>

#include "staged_payload.h"

namespace updater {

// Writes every file of the PayloadTable into `installDir` from the payloads
// `module` carries, all or nothing. The digest record must name every
// payload (else EReadError: a damaged updater). Leftovers of an interrupted
// earlier run are removed first; then each payload is staged beside its
// target, in table order; then the targets are replaced (CommitAll).
// Failures are raised with the text of the failing step, naming its target
// or resource.
void UpdateGameFiles(const std::wstring& installDir, HMODULE module = GetModuleHandleW(nullptr));

// Replaces the targets of `staged` in order. If a replacement is refused,
// the ones already made are undone, so that the game keeps its old files
// together, and the refusal is raised.
void CommitAll(std::span<StagedPayload> staged);

}  // namespace updater
