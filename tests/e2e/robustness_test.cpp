// The game survives whatever happens to the updater: a damaged payload, a
// kill in the middle of the update, a full disk, odd install folders.
#include <algorithm>
#include <filesystem>

#include "container.h"
#include "e2e_fixture.h"
#include "patch_set.h"
#include "scanner_stand_in.h"
#include "text.h"
#include "unique_handle.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

const std::wstring kReadError = InErrorBox(error_texts::kReadError);
const std::wstring kWriteError = InErrorBox(error_texts::kWriteError);

std::wstring CreateError(const std::wstring& path) {
  return InErrorBox(error_texts::CreateError(updater::win::WideToUtf8(path)));
}

class RobustnessTest : public UpdaterTest {
 protected:
  // Waits for the main window, presses start, and returns the message box that follows.
  driver::MessageBoxContents RunUpdate(driver::Process& updater, HWND* mainWindow) {
    *mainWindow = WaitForMainWindow(updater);
    return PressStart(updater, *mainWindow);
  }

  // Dismisses the box and ends the updater the way the box leaves it.
  void Finish(driver::Process& updater, const driver::MessageBoxContents& box, HWND window) {
    driver::PressMessageBoxButton(box, L"OK");
    if (box.text != kCompletionText) {
      driver::WaitUntil([&] { return !driver::FindTopLevel(updater.Id(), L"#32770"); });
      driver::CloseBox(window);
    }
    EXPECT_EQ(updater.WaitForExit(), 0u);
  }
};

// ---- damaged payloads ----

// A resource of a program file: its bytes, where the system maps them.
std::span<const std::uint8_t> Resource(HMODULE module, const wchar_t* name) {
  const HRSRC info = FindResourceW(module, name, MAKEINTRESOURCEW(10));
  EXPECT_TRUE(info) << "no resource " << updater::win::WideToUtf8(name);
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, info)));
  return {bytes, SizeofResource(module, info)};
}

HMODULE LoadAsData(const std::wstring& program) {
  const HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  EXPECT_TRUE(module);
  return module;
}

// The shared content that a program's set resource decodes.
std::uint64_t SharedSize(const std::wstring& program, const wchar_t* set) {
  const HMODULE module = LoadAsData(program);
  const std::uint64_t size = updater::ReadPatchSet(Resource(module, set)).sharedSize;
  FreeLibrary(module);
  return size;
}

// Where a resource's bytes lie in a program file.
std::size_t ResourceOffset(const std::wstring& program, const Bytes& file, const wchar_t* name) {
  const HMODULE module = LoadAsData(program);
  const std::span<const std::uint8_t> bytes = Resource(module, name);
  const auto found = std::search(file.begin(), file.end(), bytes.begin(), bytes.end());
  FreeLibrary(module);
  EXPECT_NE(found, file.end());
  return static_cast<std::size_t>(found - file.begin());
}

std::size_t ResourceSize(const std::wstring& program, const wchar_t* name) {
  const HMODULE module = LoadAsData(program);
  const std::size_t size = Resource(module, name).size();
  FreeLibrary(module);
  return size;
}

TEST_F(RobustnessTest, DamagedPayloadFailsWithTheReadErrorAndChangesNothing) {
  const struct {
    const char* name;
    void (*damage)(Bytes& file, std::size_t container);
  } damages[] = {
      {"a byte flipped in the middle of its tokens",
       [](Bytes& f, std::size_t at) {
         const std::size_t packedSize =
             f[at + updater::kPackedSizeOffset] | f[at + updater::kPackedSizeOffset + 1] << 8;
         f[at + updater::kHeaderSize + packedSize / 2] ^= 0x55;
       }},
      {"shorter than its header says",
       [](Bytes& f, std::size_t at) { f[at + updater::kPackedSizeOffset + 2] += 1; }},
  };
  for (const wchar_t* resource : {L"EXE", L"DAT"}) {
    for (const auto& damage : damages) {
      SCOPED_TRACE(updater::win::WideToUtf8(resource) + ": " + damage.name);
      testing_support::TempFolder programFolder;
      const std::wstring program = programFolder.File(L"Updater.exe");
      Bytes file = ReadFileBytes(ProgramPath(L"Updater.exe"));
      damage.damage(file, ResourceOffset(ProgramPath(L"Updater.exe"), file, resource));
      WriteFileBytes(program, file);

      driver::Process updater = Start(program);
      HWND window = nullptr;
      const driver::MessageBoxContents box = RunUpdate(updater, &window);
      EXPECT_EQ(box.text, kReadError);
      Finish(updater, box, window);
      ExpectOldGameFiles();
    }
  }
}

// A patch updater's patch or patch set damaged in its header, its table or
// its streams: the read error, and nothing changed; each is refused before
// anything is written, when the updater reads what it carries.
TEST_F(RobustnessTest, DamagedPatchFailsWithTheReadErrorAndChangesNothing) {
  const std::wstring singles = ProgramPath(L"UpdaterPatchFrom10.exe");
  const std::wstring sets = ProgramPath(L"UpdaterPatch.exe");
  const struct {
    const char* name;
    const std::wstring& program;
    const wchar_t* resource;
    std::size_t (*at)(std::size_t size);  // the byte flipped
  } damages[] = {
      {"the executable's patch: its new size", singles, L"EXE_FROM_1",
       [](std::size_t) -> std::size_t { return 32; }},
      {"the data file's patch: a byte in the middle", singles, L"DAT_FROM_1",
       [](std::size_t size) { return size / 2; }},
      {"the executable's set: its version table", sets, L"EXE_FROM_SET",
       [](std::size_t) -> std::size_t { return 20; }},
      {"the data file's set: a byte in its first quarter", sets, L"DAT_FROM_SET",
       [](std::size_t size) { return size / 4; }},
      {"the data file's set: a byte in its last quarter", sets, L"DAT_FROM_SET",
       [](std::size_t size) { return size * 3 / 4; }},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    testing_support::TempFolder programFolder;
    const std::wstring program = programFolder.File(L"Updater.exe");
    Bytes file = ReadFileBytes(damage.program);
    const std::size_t patch = ResourceOffset(damage.program, file, damage.resource);
    file[patch + damage.at(ResourceSize(damage.program, damage.resource))] ^= 0x55;
    WriteFileBytes(program, file);

    const testing_support::ScannerStandIn newFiles(folder_.Path(), std::chrono::milliseconds(0));
    driver::Process updater = Start(program);
    HWND window = nullptr;
    const driver::MessageBoxContents box = RunUpdate(updater, &window);
    EXPECT_EQ(box.text, kReadError);
    EXPECT_EQ(newFiles.Holds(), 0) << "a file was staged before the error";
    Finish(updater, box, window);
    ExpectOldGameFiles();
  }
}

// ---- killed in the middle ----

class KillTest : public RobustnessTest {
 protected:
  void ResetGameFiles() {
    WriteFileBytes(Exe(), oldLargeExe_);
    WriteFileBytes(Dat(), oldLargeDat_);
  }
  static Bytes Large(const std::wstring& name) { return SampleFile(L"large\\" + name); }

  // Kills an update by `program` from the old files given throughout, then
  // lets the next run complete it.
  void KillThroughoutAndComplete(const std::wstring& program, Bytes oldExe, Bytes oldDat);

  Bytes oldLargeExe_, oldLargeDat_;
  const Bytes newLargeExe_ = Large(L"new-exe.bin");
  const Bytes newLargeDat_ = Large(L"new-dat.bin");
};

void KillTest::KillThroughoutAndComplete(const std::wstring& program, Bytes oldExe, Bytes oldDat) {
  oldLargeExe_ = std::move(oldExe);
  oldLargeDat_ = std::move(oldDat);
  ResetGameFiles();
  // How long the update takes here, from the press to the completion box.
  std::chrono::microseconds updateTime{};
  {
    driver::Process updater = Start(program);
    const HWND window = WaitForMainWindow(updater);
    const auto pressed = std::chrono::steady_clock::now();
    driver::Click(Button(window, kStartButtonCaption));
    const auto box = driver::WaitForMessageBox(updater);
    ASSERT_TRUE(box);
    updateTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - pressed);
    driver::PressMessageBoxButton(*box, L"OK");
    ASSERT_EQ(updater.WaitForExit(), 0u);
  }
  std::cout << "[ info ] one update takes " << updateTime.count() / 1000 << " ms here\n";

  // Where the kills landed, told by what they left.
  int bothOld = 0, betweenTheRenames = 0, bothNew = 0, whileStaged = 0;
  const auto kill = [&](driver::Process& updater) {
    updater.Kill();
    const Bytes exe = ReadFileBytes(Exe());
    const Bytes dat = ReadFileBytes(Dat());
    EXPECT_TRUE(exe == oldLargeExe_ || exe == newLargeExe_) << "the executable is partial";
    EXPECT_TRUE(dat == oldLargeDat_ || dat == newLargeDat_) << "the data file is partial";
    (exe == newLargeExe_ && dat == newLargeDat_   ? bothNew
     : exe == oldLargeExe_ && dat == oldLargeDat_ ? bothOld
                                                  : betweenTheRenames)++;
    whileStaged += fs::exists(Exe() + L".~update") || fs::exists(Dat() + L".~update");
    // A set's shared content goes with the updater's handle on it.
    EXPECT_FALSE(fs::exists(Exe() + L".~shared") || fs::exists(Dat() + L".~shared"))
        << "a shared content's file outlived the updater";
  };
  // Kills spread over the whole update and a little past it.
  constexpr int kRuns = 24;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    ResetGameFiles();
    driver::Process updater = Start(program);
    const HWND window = WaitForMainWindow(updater);
    driver::Click(Button(window, kStartButtonCaption));
    std::this_thread::sleep_for(updateTime * run / (kRuns - 4));
    kill(updater);
  }
  // And kills at the two moments that matter most: while a game file is
  // being staged, and when one file is replaced and the other is not yet.
  // That moment is made long by another program holding the new data file,
  // staged, from the stop before the replacements: its replacement waits
  // for the hold to end.
  for (const bool betweenTheRenames : {false, true}) {
    SCOPED_TRACE(betweenTheRenames ? "between the two renames" : "while staging");
    ResetGameFiles();
    for (const std::wstring& target : {Exe(), Dat()}) {
      fs::remove(target + L".~update");
      fs::remove(target + L".~backup");
    }
    driver::Process updater = [&] {
      const ScopedEnvironmentVariable stop(L"UPDATER_FAULT",
                                           betweenTheRenames ? L"pause-before-replacing" : nullptr);
      return Start(program);
    }();
    const TestBuildSignals signals(updater);
    const HWND window = WaitForMainWindow(updater);
    driver::Click(Button(window, kStartButtonCaption));
    updater::win::UniqueFile held;
    if (betweenTheRenames) {
      ASSERT_TRUE(signals.WaitUntilPaused());
      held = updater::win::UniqueFile(CreateFileW((Dat() + L".~update").c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(held);
      signals.Resume();
      ASSERT_TRUE(driver::WaitUntil([&] { return fs::file_size(Exe()) == newLargeExe_.size(); }));
    } else {
      ASSERT_TRUE(driver::WaitUntil([&] { return fs::exists(Exe() + L".~update"); }));
    }
    kill(updater);
  }
  std::cout << "[ info ] killed " << kRuns + 2 << " times: both old " << bothOld
            << ", between the renames " << betweenTheRenames << ", both new " << bothNew
            << "; with a staged file there " << whileStaged << "\n";
  EXPECT_GE(whileStaged, 1) << "no kill while a staged file was there";
  EXPECT_GE(betweenTheRenames, 1) << "no kill between the two renames";

  // Whatever an interrupted run left, the next one completes and cleans up.
  driver::Process updater = Start(program);
  HWND window = nullptr;
  const driver::MessageBoxContents box = RunUpdate(updater, &window);
  EXPECT_EQ(box.text, kCompletionText);
  Finish(updater, box, window);
  EXPECT_EQ(ReadFileBytes(Exe()), newLargeExe_);
  EXPECT_EQ(ReadFileBytes(Dat()), newLargeDat_);
  EXPECT_EQ(folder_.Names(), (std::vector<std::wstring>{kExeFile, kDatFile}));
}

TEST_F(KillTest, EachFileIsWholeOldOrWholeNewAndTheNextRunCompletes) {
  KillThroughoutAndComplete(ProgramPath(L"UpdaterLarge.exe"), Large(L"old-exe.bin"),
                            Large(L"old-dat.bin"));
}

// The same with a patch updater from an older version, which it also reads.
TEST_F(KillTest, PatchUpdateLeavesEachFileWholeOldOrWholeNewAndTheNextRunCompletes) {
  KillThroughoutAndComplete(ProgramPath(L"UpdaterLargePatch.exe"),
                            Large(std::wstring(L"edited-version\\") + kExeFile),
                            Large(std::wstring(L"edited-version\\") + kDatFile));
}

// The same with an updater of three old versions, each file carried as a
// patch set, from the oldest: the shared contents are decoded beside the
// files as they are staged.
TEST_F(KillTest,
       SetUpdateFromTheOldestVersionLeavesEachFileWholeOldOrWholeNewAndTheNextRunCompletes) {
  KillThroughoutAndComplete(ProgramPath(L"UpdaterLargeSet.exe"),
                            Large(std::wstring(L"edited-thrice\\") + kExeFile),
                            Large(std::wstring(L"edited-thrice\\") + kDatFile));
}

// ---- a disk too small ----

// A volume with less room than the update needs, on each test disk (S:,
// small; F:, FAT), with each kind of updater: the error says how much room
// it needs and where, nothing is changed or left behind; with that room the
// update completes. The room: the new files, the larger of a copy of the
// larger old file (no volume under Wine says it has hard links; a FAT
// volume has none) and a set's largest shared content, and 1 MiB. (Not an
// updater of sets on F:: the FUSE FAT volume reads a file's last partial
// cluster as zeros while the file is open, and a set's shared content is
// read back so.)
TEST_F(RobustnessTest, TooLittleRoomIsToldBeforeAnythingIsWrittenAndEnoughCompletes) {
  const Bytes exe12 = SampleFile(std::wstring(L"versions\\1.2\\") + kExeFile);
  const Bytes dat12 = SampleFile(std::wstring(L"versions\\1.2\\") + kDatFile);
  const Bytes exe10 = SampleFile(std::wstring(L"versions\\1.0\\") + kExeFile);
  const Bytes dat10 = SampleFile(std::wstring(L"versions\\1.0\\") + kDatFile);
  const std::uint64_t setsShared =
      std::max(SharedSize(ProgramPath(L"UpdaterPatch.exe"), L"EXE_FROM_SET"),
               SharedSize(ProgramPath(L"UpdaterPatch.exe"), L"DAT_FROM_SET"));
  const struct {
    const char* name;
    testing_support::TestDisk disk;
    const wchar_t* program;
    const Bytes &oldExe, &oldDat, &newExe, &newDat;
    std::uint64_t shared;
  } cases[] = {
      {"the small disk, the whole-file updater", testing_support::TestDisk::Small, L"Updater.exe",
       oldExe_, oldDat_, newExe_, newDat_, 0},
      {"the small disk, a patch updater", testing_support::TestDisk::Small,
       L"UpdaterPatchFrom10.exe", exe10, dat10, exe12, dat12, 0},
      {"the small disk, an updater of patch sets", testing_support::TestDisk::Small,
       L"UpdaterPatch.exe", exe10, dat10, exe12, dat12, setsShared},
      {"the FAT disk, the whole-file updater", testing_support::TestDisk::Fat, L"Updater.exe",
       oldExe_, oldDat_, newExe_, newDat_, 0},
      {"the FAT disk, a patch updater", testing_support::TestDisk::Fat, L"UpdaterPatchFrom10.exe",
       exe10, dat10, exe12, dat12, 0},
  };
  constexpr std::uint64_t kMiB = 1 << 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path disk = testing_support::RootOf(c.disk);
    if (disk.empty()) continue;
    const testing_support::TempFolder game(disk);
    const testing_support::TempFolder filler(disk);
    WriteFileBytes(game.File(kExeFile), c.oldExe);
    WriteFileBytes(game.File(kDatFile), c.oldDat);
    SetGameDir(game.WithSeparator());
    const std::uint64_t copy = std::max(c.oldExe.size(), c.oldDat.size());
    const std::uint64_t needed =
        c.newExe.size() + c.newDat.size() + std::max(copy, c.shared) + kMiB;
    {
      SCOPED_TRACE("too little room");
      testing_support::FillDiskLeaving(filler.Path(), needed - 64 * 1024);
      const testing_support::ScannerStandIn newFiles(game.Path(), std::chrono::milliseconds(0));
      driver::Process updater = Start(ProgramPath(c.program));
      HWND window = nullptr;
      const driver::MessageBoxContents box = RunUpdate(updater, &window);
      EXPECT_EQ(box.text,
                InErrorBox(error_texts::NotEnoughSpace(
                    updater::win::WideToUtf8(game.WithSeparator()), (needed + kMiB - 1) / kMiB)));
      EXPECT_EQ(newFiles.Holds(), 0) << "a file was made before the error";
      Finish(updater, box, window);
      EXPECT_EQ(ReadFileBytes(game.File(kExeFile)), c.oldExe);
      EXPECT_EQ(ReadFileBytes(game.File(kDatFile)), c.oldDat);
      EXPECT_EQ(game.Names(), (std::vector<std::wstring>{kExeFile, kDatFile}));
    }
    {
      SCOPED_TRACE("the room needed");
      testing_support::FillDiskLeaving(filler.Path(), needed);
      driver::Process updater = Start(ProgramPath(c.program));
      HWND window = nullptr;
      const driver::MessageBoxContents box = RunUpdate(updater, &window);
      EXPECT_EQ(box.text, kCompletionText);
      Finish(updater, box, window);
      EXPECT_EQ(ReadFileBytes(game.File(kExeFile)), c.newExe);
      EXPECT_EQ(ReadFileBytes(game.File(kDatFile)), c.newDat);
      EXPECT_EQ(game.Names(), (std::vector<std::wstring>{kExeFile, kDatFile}));
    }
  }
}

// The flush that puts a staged game file on the disk before it replaces the
// file: when it fails, the update stops with the write error.
TEST_F(RobustnessTest, FailedFlushStopsWithTheWriteErrorAndChangesNothing) {
  driver::Process updater = [&] {
    const ScopedEnvironmentVariable fault(L"UPDATER_FAULT", L"flushing-staged-file");
    return Start(ProgramPath(kFaultsProgram));
  }();
  HWND window = nullptr;
  const driver::MessageBoxContents box = RunUpdate(updater, &window);
  EXPECT_EQ(box.text, kWriteError);
  Finish(updater, box, window);
  ExpectOldGameFiles();
}

// ---- odd install folders ----

TEST_F(RobustnessTest, OddInstallFoldersEndInTheErrorBoxOrWork) {
  WriteFileBytes(folder_.File(L"a-file.txt"), {'x'});
  // A folder past the classic limit of 260 characters, which exists, and
  // the same spelled with "/" and "..": the staged names pass the limit.
  std::wstring deep = folder_.Path().wstring();
  while (deep.size() < 300) {
    deep += L"\\a-rather-long-folder-name";
    CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr);
  }
  std::wstring roundabout = folder_.Path().wstring() + L"/a-rather-long-folder-name/../";
  roundabout += deep.substr(folder_.Path().wstring().size() + 1);
  std::replace(roundabout.end() - 60, roundabout.end(), L'\\', L'/');
  const std::wstring huge = L"C:\\" + std::wstring(32764, L'a');  // 64 KiB with its NUL
  // What the whole-file updater needs of a volume that holds no game file.
  constexpr std::uint64_t kMiB = 1 << 20;
  const std::uint64_t roomNeeded = (newExe_.size() + newDat_.size() + kMiB + kMiB - 1) / kMiB;

  const struct {
    const char* name;
    std::wstring gameDir;
    std::wstring error;  // empty: the update completes, in `deep`
  } cases[] = {
      {"a file, not a folder", folder_.File(L"a-file.txt") + L"\\",
       CreateError(folder_.File(L"a-file.txt") + std::wstring(L"\\") + kExeFile)},
      {"a drive that does not exist", L"Q:\\Games\\TORUMIKA\\",
       CreateError(std::wstring(L"Q:\\Games\\TORUMIKA\\") + kExeFile)},
      {"a network path to nowhere", L"\\\\no-such-host\\share\\TORUMIKA\\",
       CreateError(std::wstring(L"\\\\no-such-host\\share\\TORUMIKA\\") + kExeFile)},
      {"a path past 260 characters", deep + L"\\", L""},
      {"the same spelled with / and ..", roundabout, L""},
      {"a device name (CON)", L"CON\\", CreateError(std::wstring(L"CON\\") + kExeFile)},
      {"a device name (NUL)", L"NUL\\", CreateError(std::wstring(L"NUL\\") + kExeFile)},
      // Relative to the updater's current folder, which must stay empty.
      {"a relative path", L"no-such-relative-folder\\",
       CreateError(std::wstring(L"no-such-relative-folder\\") + kExeFile)},
      // No game file there to open: the volume's room, none, stops it.
      {"a folder no one may write, on a volume without room", L"Z:\\proc\\",
       InErrorBox(error_texts::NotEnoughSpace("Z:\\proc\\", roomNeeded))},
      {"a value of 64 KiB, without a final separator", huge,
       CreateError(huge + std::wstring(L"\\") + kExeFile)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetGameDir(c.gameDir);
    driver::Process updater = Start();
    HWND window = nullptr;
    const driver::MessageBoxContents box = RunUpdate(updater, &window);
    if (c.error.empty()) {
      EXPECT_EQ(box.text, kCompletionText);
      EXPECT_EQ(ReadFileBytes(L"\\\\?\\" + deep + L"\\" + kExeFile), newExe_);
      EXPECT_EQ(ReadFileBytes(L"\\\\?\\" + deep + L"\\" + kDatFile), newDat_);
    } else {
      EXPECT_EQ(box.text, c.error);
    }
    Finish(updater, box, window);
  }
  // Nothing was written anywhere else.
  EXPECT_EQ(ReadFileBytes(folder_.File(L"a-file.txt")), Bytes{'x'});
  EXPECT_EQ(ReadFileBytes(Exe()), oldExe_);
  EXPECT_EQ(ReadFileBytes(Dat()), oldDat_);
}

}  // namespace
}  // namespace e2e
