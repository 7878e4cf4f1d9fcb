#include "free_space.h"

#include <algorithm>

#include "errors.h"
#include "system_path.h"
#include "target_path.h"
#include "text.h"

namespace updater {

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Only a volume that says so is taken to have hard links: Windows says so
// from Windows 7 on (FILE_SUPPORTS_HARD_LINKS), Wine for none, whatever
// the file system beneath (it calls every volume NTFS, a FUSE FAT volume
// too). Elsewhere the copy is counted, which at worst asks for the room of
// one old file more than an NTFS volume of Vista needs.
bool HasHardLinks(HANDLE fileOnTheVolume) {
  DWORD flags = 0;
  return GetVolumeInformationByHandleW(fileOnTheVolume, nullptr, 0, nullptr, nullptr, &flags,
                                       nullptr, 0) &&
         (flags & FILE_SUPPORTS_HARD_LINKS) != 0;
}

}  // namespace

void RequireRoom(const std::wstring& installDir, const RoomNeeded& needed) {
  const std::uint64_t copy =
      needed.replacedFile && !HasHardLinks(needed.replacedFile) ? needed.largestReplaced : 0;
  const std::uint64_t room = needed.staged + std::max(needed.largestShared, copy) + kRoomMargin;
  // The folder as the game files' paths begin, its separator included.
  const win::FilePath folder(TargetPath(installDir, L""));
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(folder.Shown().empty() ? nullptr : folder.System(), &available, nullptr,
                           nullptr)) {
    return;
  }
  if (available.QuadPart >= room) return;
  throw ENotEnoughSpace(win::WideToUtf8(folder.Shown()), (room + kMiB - 1) / kMiB);
}

}  // namespace updater
