// Room on the game folder's volume, looked at before anything is written:
// too little fails the update with nothing changed, saying how much room it
// needs and where; exactly enough completes it; and where the free room
// cannot be read, the update goes on. On the test disks: S:, small, and F:,
// a FAT volume, where the old files are kept as copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "error_texts.h"
#include "errors.h"
#include "expected_names.h"
#include "file_call_log.h"
#include "free_space.h"
#include "game_folder.h"
#include "import_hook.h"
#include "load_rcdata.h"
#include "patch_set.h"
#include "payload_fixture.h"
#include "payload_module.h"
#include "text.h"
#include "unique_handle.h"
#include "update_sequence.h"
#include "volume_with_hard_links.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using updater::kRoomMargin;

constexpr std::uint64_t kMiB = 1 << 20;

std::uint64_t FreeRoom(const fs::path& folder) {
  ULARGE_INTEGER available{};
  EXPECT_TRUE(GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr));
  return available.QuadPart;
}

// Whether the volume says it has hard links. Under Wine no volume does:
// it calls every one NTFS, with no such flag.
bool SaysItHasHardLinks(HANDLE file) {
  DWORD flags = 0;
  return GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
         (flags & FILE_SUPPORTS_HARD_LINKS);
}

updater::win::UniqueFile OpenForReading(const std::wstring& path) {
  return updater::win::UniqueFile(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

// The error's text, or nothing when RequireRoom lets the update go on.
std::string RoomRefusal(const std::wstring& installDir, const updater::RoomNeeded& needed) {
  try {
    updater::RequireRoom(installDir, needed);
    return {};
  } catch (const updater::Exception& error) {
    return std::string(error.Message());
  }
}

BOOL WINAPI UnreadableFreeSpace(const wchar_t*, ULARGE_INTEGER*, ULARGE_INTEGER*, ULARGE_INTEGER*) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

TEST(RequireRoom, TooLittleIsToldWithTheFolderAndTheMegabytesNeeded) {
  const fs::path disk = RootOf(TestDisk::Small);
  if (disk.empty()) return;
  const TempFolder parent(disk);
  const fs::path game = parent.Path() / L"100%s";
  fs::create_directories(game);
  const std::wstring folder = game.wstring() + L"\\";
  const std::uint64_t free = FreeRoom(game);
  const auto fits = [&](std::uint64_t staged) {
    return RoomRefusal(game.wstring(), {.staged = staged}).empty();
  };
  EXPECT_TRUE(fits(free - kRoomMargin)) << "exactly the room needed";
  EXPECT_FALSE(fits(free - kRoomMargin + 1));
  const struct {
    const char* name;
    std::wstring installDir;
    std::uint64_t staged;
    std::uint64_t megabytes;  // rounded up, with the margin
  } cases[] = {
      {"beyond 4 GiB, in a folder named 100%s", folder, (std::uint64_t{5} << 30) + 1, 5122},
      {"the folder without its separator", game.wstring(), 20 * kMiB, 21},
      {"one byte more than the disk has", folder, free, (free + kRoomMargin + kMiB - 1) / kMiB},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RoomRefusal(c.installDir, {.staged = c.staged}),
              error_texts::NotEnoughSpace(updater::win::WideToUtf8(folder), c.megabytes));
  }
  {
    SCOPED_TRACE("the free room cannot be read: the update goes on");
    const ImportHook unreadable("kernel32.dll", "GetDiskFreeSpaceExW",
                                reinterpret_cast<void*>(&UnreadableFreeSpace));
    EXPECT_TRUE(fits(std::uint64_t{1} << 40));
  }
}

// Where the volume has no hard links, the largest old file that is
// replaced is kept as a copy while it is: its room is needed too. Only a
// volume that says it has them is spared it (a FAT volume never does; Wine
// says so of none, here made to say so of the small disk). A set's shared
// content, decoded beside a file while it is staged, is gone before any
// copy is made: the larger of the two is counted.
TEST(RequireRoom, CopyOfTheLargestReplacedFileOrTheSharedContentIsCounted) {
  const struct {
    const char* name;
    TestDisk disk;
    bool saysHardLinks;
    std::uint64_t shared;
  } cases[] = {
      {"a FAT volume", TestDisk::Fat, false, 0},
      {"the small disk, saying nothing of hard links", TestDisk::Small, false, 0},
      {"the small disk, saying it has hard links", TestDisk::Small, true, 0},
      {"the same, with shared content", TestDisk::Small, true, 200'000},
      {"the small disk, no hard links, the shared content smaller than the copy", TestDisk::Small,
       false, 200'000},
      {"the same, the shared content larger", TestDisk::Small, false, 500'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path disk = RootOf(c.disk);
    if (disk.empty()) continue;
    const TempFolder game(disk);
    WriteFileBytes(game.File(L"old"), Bytes(300'000, 'o'));
    const updater::win::UniqueFile old = OpenForReading(game.File(L"old"));
    ASSERT_TRUE(old);
    std::optional<VolumeWithHardLinks> links;
    if (c.saysHardLinks) links.emplace();
    ASSERT_EQ(SaysItHasHardLinks(old.Get()), c.saysHardLinks);
    const std::uint64_t beside = std::max<std::uint64_t>(c.saysHardLinks ? 0 : 300'000, c.shared);
    const std::uint64_t free = FreeRoom(game.Path());
    const auto fits = [&](std::uint64_t staged) {
      return RoomRefusal(game.WithSeparator(), {.staged = staged,
                                                .largestReplaced = 300'000,
                                                .replacedFile = old.Get(),
                                                .largestShared = c.shared})
          .empty();
    };
    EXPECT_TRUE(fits(free - kRoomMargin - beside));
    EXPECT_FALSE(fits(free - kRoomMargin - beside + 1));
  }
}

// The update itself, on each test disk, with each kind of updater: with
// less room than it needs it fails before it stages anything, with the
// game files as they were; with that room it completes.
TEST(FreeSpaceUpdate, TooLittleRoomFailsBeforeAnythingIsWrittenAndEnoughCompletes) {
  const GameFiles next = {DecodedResource(L"EXE"), DecodedResource(L"DAT")};
  const GameFiles old = {Bytes(300'000, 'e'), Bytes(600'000, 'd')};
  const MadeModule patchUpdater(UpdaterResources(next, {old}, false));
  // Sets from small old files: their shared contents, nearly the whole new
  // files, take more room than a copy of the larger old file.
  const GameFiles small = {Bytes(1000, 'e'), Bytes(2000, 'd')};
  const MadeModule setUpdater(UpdaterResources(next, {small, {Bytes(1500, 'f'), Bytes(2500, 'g')}},
                                               false, PatchForm::AsBuilt));
  const std::uint64_t largestShared = std::max<std::uint64_t>(
      updater::ReadPatchSet(updater::win::LoadRcdata(setUpdater.Get(), L"EXE_FROM_SET")).sharedSize,
      updater::ReadPatchSet(updater::win::LoadRcdata(setUpdater.Get(), L"DAT_FROM_SET"))
          .sharedSize);
  ASSERT_GT(largestShared, small.dat.size());
  const struct {
    const char* name;
    TestDisk disk;
    HMODULE updater;
    const GameFiles& old;
    std::uint64_t shared;
  } cases[] = {
      {"the small disk, a whole-file updater", TestDisk::Small, GetModuleHandleW(nullptr), old, 0},
      {"the small disk, a patch updater", TestDisk::Small, patchUpdater.Get(), old, 0},
      {"the small disk, an updater of patch sets", TestDisk::Small, setUpdater.Get(), small,
       largestShared},
      {"the FAT disk, a whole-file updater", TestDisk::Fat, GetModuleHandleW(nullptr), old, 0},
      {"the FAT disk, a patch updater", TestDisk::Fat, patchUpdater.Get(), old, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path disk = RootOf(c.disk);
    if (disk.empty()) continue;
    const GameFolder game(disk);
    const TempFolder filler(disk);
    game.Put(c.old);
    const bool copies = !SaysItHasHardLinks(OpenForReading(game.Dat()).Get());
    const std::uint64_t needed = next.exe.size() + next.dat.size() +
                                 std::max<std::uint64_t>(copies ? c.old.dat.size() : 0, c.shared) +
                                 kRoomMargin;
    const std::string refusal = error_texts::NotEnoughSpace(
        updater::win::WideToUtf8(game.WithSeparator()), (needed + kMiB - 1) / kMiB);
    {
      SCOPED_TRACE("too little room");
      FillDiskLeaving(filler.Path(), needed - 64 * 1024);
      const FileCallLog calls;
      try {
        updater::UpdateGameFiles(game.WithSeparator(), c.updater);
        ADD_FAILURE() << "no error";
      } catch (const updater::ENotEnoughSpace& error) {
        EXPECT_EQ(error.Message(), refusal);
      }
      EXPECT_EQ(calls.Count("CreateFileW", L".~update", CREATE_NEW), 0) << "a file was staged";
      game.ExpectOnly(c.old);
    }
    {
      SCOPED_TRACE("the room needed");
      FillDiskLeaving(filler.Path(), needed);
      updater::UpdateGameFiles(game.WithSeparator(), c.updater);
      game.ExpectOnly(next);
    }
  }
}

}  // namespace
