// The game survives whatever happens to the updater: a damaged payload, a
// kill in the middle of the update, a full disk, odd install folders.
#include <algorithm>
#include <filesystem>

#include "container.h"
#include "e2e_fixture.h"
#include "text.h"
#include "unique_handle.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

constexpr wchar_t kReadError[] = L"ストリームからの読み込みエラー.";

std::wstring CreateError(const std::wstring& path) {
  return L"ファイル " + path + L" を作成できません.";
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

// A patch updater's patch damaged in its header or in its streams: the
// read error, before anything is written or while the file is rebuilt.
TEST_F(RobustnessTest, DamagedPatchFailsWithTheReadErrorAndChangesNothing) {
  const std::wstring original = ProgramPath(L"UpdaterPatch.exe");
  const struct {
    const char* name;
    const wchar_t* resource;
    std::size_t (*at)(std::size_t size);  // the byte flipped
  } damages[] = {
      {"the executable's patch: its new size", L"EXE_FROM_1",
       [](std::size_t) -> std::size_t { return 32; }},
      {"the data file's patch: a byte in the middle", L"DAT_FROM_1",
       [](std::size_t size) { return size / 2; }},
      {"the data file's patch: a byte in its first quarter", L"DAT_FROM_1",
       [](std::size_t size) { return size / 4; }},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    testing_support::TempFolder programFolder;
    const std::wstring program = programFolder.File(L"Updater.exe");
    Bytes file = ReadFileBytes(original);
    const std::size_t patch = ResourceOffset(original, file, damage.resource);
    file[patch + damage.at(ResourceSize(original, damage.resource))] ^= 0x55;
    WriteFileBytes(program, file);

    driver::Process updater = Start(program);
    HWND window = nullptr;
    const driver::MessageBoxContents box = RunUpdate(updater, &window);
    EXPECT_EQ(box.text, kReadError);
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
  static Bytes Large(const wchar_t* name) { return SampleFile(std::wstring(L"large\\") + name); }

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
    EXPECT_TRUE(exe == oldLargeExe_ || exe == newLargeExe_) << "TORUMIKA.EXE is partial";
    EXPECT_TRUE(dat == oldLargeDat_ || dat == newLargeDat_) << "kv_data.kvb is partial";
    (exe == newLargeExe_ && dat == newLargeDat_   ? bothNew
     : exe == oldLargeExe_ && dat == oldLargeDat_ ? bothOld
                                                  : betweenTheRenames)++;
    whileStaged += fs::exists(Exe() + L".~update") || fs::exists(Dat() + L".~update");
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
  // That moment is made long by another program holding the data file from
  // when the staging has begun (after both files were checked): its
  // replacement waits for the hold to end.
  for (const bool holdDataFile : {false, true}) {
    SCOPED_TRACE(holdDataFile ? "between the two renames" : "while staging");
    ResetGameFiles();
    for (const std::wstring& target : {Exe(), Dat()}) {
      fs::remove(target + L".~update");
      fs::remove(target + L".~backup");
    }
    driver::Process updater = Start(program);
    const HWND window = WaitForMainWindow(updater);
    driver::Click(Button(window, kStartButtonCaption));
    ASSERT_TRUE(driver::WaitUntil([&] { return fs::exists(Exe() + L".~update"); }));
    updater::win::UniqueFile held;
    if (holdDataFile) {
      held = updater::win::UniqueFile(CreateFileW(Dat().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                  nullptr));
      ASSERT_TRUE(held);
      ASSERT_TRUE(driver::WaitUntil([&] { return fs::file_size(Exe()) == newLargeExe_.size(); }));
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
  EXPECT_EQ(folder_.Names(), (std::vector<std::wstring>{L"TORUMIKA.EXE", L"kv_data.kvb"}));
}

TEST_F(KillTest, EachFileIsWholeOldOrWholeNewAndTheNextRunCompletes) {
  KillThroughoutAndComplete(ProgramPath(L"UpdaterLarge.exe"), Large(L"old-exe.bin"),
                            Large(L"old-dat.bin"));
}

// The same with a patch updater from an older version, which it also reads.
TEST_F(KillTest, PatchUpdateLeavesEachFileWholeOldOrWholeNewAndTheNextRunCompletes) {
  KillThroughoutAndComplete(ProgramPath(L"UpdaterLargePatch.exe"),
                            Large(L"edited-version\\TORUMIKA.EXE"),
                            Large(L"edited-version\\kv_data.kvb"));
}

// ---- a full disk ----

TEST_F(RobustnessTest, FullDiskFailsWithTheWriteErrorAndChangesNothing) {
  const fs::path disk = testing_support::RootOf(testing_support::TestDisk::Small);
  if (disk.empty()) return;
  const testing_support::TempFolder game(disk);
  const testing_support::TempFolder filler(disk);
  WriteFileBytes(game.File(L"TORUMIKA.EXE"), oldExe_);
  WriteFileBytes(game.File(L"kv_data.kvb"), oldDat_);
  // Leave room for the new executable but not for the new data file.
  ULARGE_INTEGER free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(disk.c_str(), &free, nullptr, nullptr));
  const std::uint64_t room = newExe_.size() + newDat_.size() / 2;
  ASSERT_GT(free.QuadPart, room) << "the small disk is too small for the sample files";
  WriteFileBytes(filler.File(L"filler"), Bytes(free.QuadPart - room, 0));
  SetGameDir(game.WithSeparator());

  driver::Process updater = Start();
  HWND window = nullptr;
  const driver::MessageBoxContents box = RunUpdate(updater, &window);
  EXPECT_EQ(box.text, L"ストリームへの書き込みエラー.");
  Finish(updater, box, window);
  EXPECT_EQ(ReadFileBytes(game.File(L"TORUMIKA.EXE")), oldExe_);
  EXPECT_EQ(ReadFileBytes(game.File(L"kv_data.kvb")), oldDat_);
  EXPECT_EQ(game.Names(), (std::vector<std::wstring>{L"TORUMIKA.EXE", L"kv_data.kvb"}));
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
  EXPECT_EQ(box.text, L"ストリームへの書き込みエラー.");
  Finish(updater, box, window);
  ExpectOldGameFiles();
}

// ---- odd install folders ----

TEST_F(RobustnessTest, OddInstallFoldersEndInTheErrorBoxOrWork) {
  WriteFileBytes(folder_.File(L"a-file.txt"), {'x'});
  // A folder path past the classic 260-character limit, which exists.
  std::wstring deep = folder_.Path().wstring();
  while (deep.size() < 300) {
    deep += L"\\a-rather-long-folder-name";
    CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr);
  }
  const std::wstring huge = L"C:\\" + std::wstring(32764, L'a');  // 64 KiB with its NUL

  const struct {
    const char* name;
    std::wstring gameDir;
    std::wstring exePath;  // the executable's path the error box names
    bool mayWork;
  } cases[] = {
      {"a file, not a folder", folder_.File(L"a-file.txt") + L"\\",
       folder_.File(L"a-file.txt") + L"\\TORUMIKA.EXE", false},
      {"a drive that does not exist", L"Q:\\Games\\TORUMIKA\\",
       L"Q:\\Games\\TORUMIKA\\TORUMIKA.EXE", false},
      {"a network path to nowhere", L"\\\\no-such-host\\share\\TORUMIKA\\",
       L"\\\\no-such-host\\share\\TORUMIKA\\TORUMIKA.EXE", false},
      {"a path past 260 characters", deep + L"\\", deep + L"\\TORUMIKA.EXE", true},
      {"a device name (CON)", L"CON\\", L"CON\\TORUMIKA.EXE", false},
      {"a device name (NUL)", L"NUL\\", L"NUL\\TORUMIKA.EXE", false},
      // Relative to the updater's current folder, which must stay empty.
      {"a relative path", L"no-such-relative-folder\\", L"no-such-relative-folder\\TORUMIKA.EXE",
       false},
      {"a folder no one may write", L"Z:\\proc\\", L"Z:\\proc\\TORUMIKA.EXE", false},
      {"a value of 64 KiB, without a final separator", huge, huge + L"\\TORUMIKA.EXE", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetGameDir(c.gameDir);
    driver::Process updater = Start();
    HWND window = nullptr;
    const driver::MessageBoxContents box = RunUpdate(updater, &window);
    if (c.mayWork && box.text == kCompletionText) {
      std::cout << "[ info ] " << c.name << ": updated\n";
      EXPECT_EQ(ReadFileBytes(L"\\\\?\\" + c.exePath), newExe_);
    } else {
      std::cout << "[ info ] " << c.name << ": error box\n";
      EXPECT_EQ(box.text, CreateError(c.exePath));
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
