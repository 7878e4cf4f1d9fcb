// Room on the game folder's volume, looked at after the update is planned
// and before its first staged byte: a disk too small fails the update at
// once, with a text that says how much room it needs, instead of at the
// write that fills the disk.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace updater {

// Beyond what the files need, for the clusters and the folder's entries.
inline constexpr std::uint64_t kRoomMargin = std::uint64_t{1} << 20;

// What an update writes beside the game files before they stand.
struct RoomNeeded {
  std::uint64_t staged = 0;  // every staged file
  // The largest old file that is replaced: kept as a copy where the volume
  // has no hard links. One copy at a time takes room: the old file's own is
  // freed when its staged file replaces it, before the next is copied.
  std::uint64_t largestReplaced = 0;
  HANDLE replacedFile = nullptr;  // one of those old files, open: asked of its volume
  // The largest shared content of a patch set decoded beside a staged file
  // while that file is written: one at a time, each gone once its file is
  // staged, so before any copy is made.
  std::uint64_t largestShared = 0;
};

// Raises ENotEnoughSpace when the volume holding `installDir` has less
// room free for this user than `needed` with the margin: the staged files,
// and the larger of the shared content and the copy, which is counted
// unless the volume says it has hard links. When the free room cannot be
// read, the update goes on: the writes tell of a full disk.
void RequireRoom(const std::wstring& installDir, const RoomNeeded& needed);

}  // namespace updater
