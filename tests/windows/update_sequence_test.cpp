// The update of both game files: all or nothing, and nothing at all from a
// damaged updater.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "error_texts.h"
#include "errors.h"
#include "expected_names.h"
#include "game_folder.h"
#include "held_files.h"
#include "import_hook.h"
#include "payload_fixture.h"
#include "text.h"
#include "update_sequence.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

class UpdateSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.Put(old_); }
  std::wstring Exe() const { return folder_.Exe(); }
  std::wstring Dat() const { return folder_.Dat(); }

  void ExpectOldFilesOnly() { folder_.ExpectOnly(old_); }

  // The update from this test program's own payloads, or from a module's.
  void Update(HMODULE module = GetModuleHandleW(nullptr)) {
    updater::UpdateGameFiles(folder_.WithSeparator(), module);
  }

  GameFolder folder_;
  const GameFiles old_ = SmallOldGameFiles();
};

TEST_F(UpdateSequenceTest, WritesBothFiles) {
  Update();
  folder_.ExpectOnly({DecodedResource(L"EXE"), DecodedResource(L"DAT")});
}

TEST_F(UpdateSequenceTest, CreatesFilesThatWereMissing) {
  DeleteFileW(Dat().c_str());
  Update();
  EXPECT_EQ(ReadFileBytes(Dat()), DecodedResource(L"DAT"));
}

// What an interrupted run left: a staged file, a set's shared content
// (where the system stopped before it could delete it), and a backup,
// which is a second name of its game file when the run stopped between the
// two renames.
TEST_F(UpdateSequenceTest, LeftoversOfAnInterruptedRunAreRemoved) {
  WriteFileText(Exe() + L".~update", "half-written");
  WriteFileText(Exe() + L".~shared", "shared content");
  WriteFileText(Exe() + L".~backup", "old backup");
  ASSERT_TRUE(CreateHardLinkW((Dat() + L".~backup").c_str(), Dat().c_str(), nullptr));
  WriteFileText(folder_.File(std::wstring(expected::kDatFile) + L".bak"), "the player's own file");
  Update();
  EXPECT_EQ(folder_.Names(),
            (std::vector<std::wstring>{expected::kExeFile, expected::kDatFile,
                                       std::wstring(expected::kDatFile) + L".bak"}));
}

TEST_F(UpdateSequenceTest, ProtectedDataFileKeepsTheExecutableOldToo) {
  SetFileAttributesW(Dat().c_str(), FILE_ATTRIBUTE_READONLY);
  try {
    Update();
    FAIL() << "no error";
  } catch (const updater::EFCreateError& error) {
    EXPECT_EQ(error.Message(), error_texts::CreateError(updater::win::WideToUtf8(Dat())));
  }
  MakeWritable(Dat());
  ExpectOldFilesOnly();
}

// Each module is an updater damaged in one way; none may change a game file.
TEST_F(UpdateSequenceTest, DamagedUpdaterChangesNothing) {
  const std::string readError(error_texts::kReadError);
  const struct {
    const wchar_t* module;
    std::string message;
  } cases[] = {
      {L"payloads_exe_damaged", readError},
      {L"payloads_dat_damaged", readError},
      {L"payloads_checksums_swapped", readError},
      {L"payloads_without_checksums", readError},
      {L"payloads_without_dat_checksum", readError},
      {L"payloads_without_dat", error_texts::ResourceNotFound("DAT")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(updater::win::WideToUtf8(c.module));
    const UniqueModule module = LoadPayloadModule(c.module);
    ASSERT_TRUE(module);
    try {
      Update(module.Get());
      FAIL() << "no error";
    } catch (const updater::Exception& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
    ExpectOldFilesOnly();
  }
}

// Progress is told after each block written, in bytes of both files
// together, out of a total known from the first report on: what a report
// counts is in the staged files by then.
TEST_F(UpdateSequenceTest, ProgressCountsWhatIsWrittenBlockByBlockAcrossBothFiles) {
  const UniqueModule module = LoadPayloadModule(L"payloads_large_exe");
  ASSERT_TRUE(module);
  const std::uint64_t exeSize = DecodedResource(L"LARGE").size();
  const std::uint64_t total = exeSize + DecodedResource(L"DAT").size();
  const auto stagedSize = [](const std::wstring& target) -> std::uint64_t {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(updater::StagedFileName(target).c_str(), GetFileExInfoStandard,
                              &data)) {
      return 0;
    }
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  };
  struct Report {
    std::uint64_t written, total, staged;
  };
  std::vector<Report> reports;
  updater::UpdateGameFiles(folder_.WithSeparator(), module.Get(),
                           [&](std::uint64_t written, std::uint64_t reportedTotal) {
                             const std::uint64_t staged = written <= exeSize
                                                              ? stagedSize(Exe())
                                                              : exeSize + stagedSize(Dat());
                             reports.push_back({written, reportedTotal, staged});
                           });

  ASSERT_FALSE(reports.empty());
  std::uint64_t previous = 0;
  int withinTheExecutable = 0;
  for (const Report& report : reports) {
    SCOPED_TRACE(report.written);
    EXPECT_EQ(report.total, total);
    EXPECT_GT(report.written, previous);
    EXPECT_EQ(report.staged, report.written) << "told of bytes not yet written";
    withinTheExecutable += report.written < exeSize;
    previous = report.written;
  }
  EXPECT_GE(withinTheExecutable, 3) << "not told block by block";
  EXPECT_EQ(reports.back().written, total);
}

TEST_F(UpdateSequenceTest, RefusedSecondReplacementPutsTheFirstFileBack) {
  updater::win::HoldPatience patience;
  std::vector<updater::StagedPayload> staged;
  for (const auto& [resource, target] : {std::pair{L"EXE", Exe()}, std::pair{L"DAT", Dat()}}) {
    staged.push_back(
        StageWhole(OwnResource(resource), ChecksumOf(DecodedResource(resource)), target, patience));
  }
  // The data file becomes read-only after it was staged, just before the
  // replacements: the executable is replaced first, then put back.
  SetFileAttributesW(Dat().c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_THROW(updater::CommitAll(staged), updater::EFCreateError);
  staged.clear();
  MakeWritable(Dat());
  ExpectOldFilesOnly();
}

// ---- a volume without hard links (FAT: USB drives, SD cards) ----

// There the backup of each game file is a copy, which needs room of its own.
class VolumeWithoutHardLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = RootOf(TestDisk::Fat);
    if (disk_.empty()) return;
    game_.emplace(disk_);
    filler_.emplace(disk_);
    game_->Put(old_);
  }
  std::wstring Exe() const { return game_->Exe(); }
  std::wstring Dat() const { return game_->Dat(); }

  std::filesystem::path disk_;
  std::optional<GameFolder> game_;
  std::optional<TempFolder> filler_;
  // Old files larger than the new ones, the data file the largest: its copy
  // is the most room the update takes beyond the new files.
  const GameFiles old_ = {Bytes(300'000, 'e'), Bytes(600'000, 'd')};
};

TEST_F(VolumeWithoutHardLinksTest, UpdateKeepsCopiesAndPutsThemBackWhenItFails) {
  if (disk_.empty()) return;
  ASSERT_FALSE(CreateHardLinkW(game_->File(L"link").c_str(), Exe().c_str(), nullptr))
      << "this volume has hard links";
  {
    SCOPED_TRACE("the data file cannot be replaced: the executable is put back from its copy");
    const HeldFiles held({{FileCall::Rename, std::wstring(expected::kDatFile) + L".~update",
                           ERROR_ACCESS_DENIED, kForGood}});
    EXPECT_THROW(updater::UpdateGameFiles(game_->WithSeparator()), updater::EFCreateError);
  }
  game_->ExpectOnly(old_);

  updater::UpdateGameFiles(game_->WithSeparator());
  game_->ExpectOnly({DecodedResource(L"EXE"), DecodedResource(L"DAT")});
}

// The disk fills after the update has looked at its free room, as when
// another program writes meanwhile: GetDiskFreeSpaceExW answers, then the
// disk is filled to leave `room`.
std::function<void()> fillDisk;
std::unique_ptr<ImportHook> freeSpaceHook;

BOOL WINAPI FreeSpaceThenFill(const wchar_t* path, ULARGE_INTEGER* available, ULARGE_INTEGER* total,
                              ULARGE_INTEGER* free) {
  const BOOL answered =
      freeSpaceHook->Original<decltype(&GetDiskFreeSpaceExW)>()(path, available, total, free);
  fillDisk();
  return answered;
}

// The room an update needs there: the new files, and a copy of the larger
// old one. Where the disk fills up after the update has found that room
// (free_space_test.cpp: before), it fails with the game as it was.
TEST_F(VolumeWithoutHardLinksTest, DiskThatFillsAfterTheRoomIsFoundFailsCleanlyWhereverItFills) {
  if (disk_.empty()) return;
  const std::uint64_t newFiles = DecodedResource(L"EXE").size() + DecodedResource(L"DAT").size();
  const struct {
    const char* name;
    std::uint64_t room;
  } fills[] = {
      {"while staging", newFiles / 2},
      {"while copying the executable", newFiles + old_.exe.size() / 2},
      {"while copying the data file", newFiles + old_.exe.size() + 100'000},
  };
  ASSERT_GT(old_.dat.size(), old_.exe.size() + 100'000)
      << "the data file's copy must not fit where the executable's did";
  for (const auto& fill : fills) {
    SCOPED_TRACE(fill.name);
    fs::remove(filler_->File(L"filler"));
    fillDisk = [&] { FillDiskLeaving(filler_->Path(), fill.room); };
    freeSpaceHook = std::make_unique<ImportHook>("kernel32.dll", "GetDiskFreeSpaceExW",
                                                 reinterpret_cast<void*>(&FreeSpaceThenFill));
    try {
      updater::UpdateGameFiles(game_->WithSeparator());
      ADD_FAILURE() << "no error";
    } catch (const updater::EWriteError&) {
    } catch (const updater::EFCreateError&) {
      // A copy that fills the disk is reported as refused under Wine.
    }
    freeSpaceHook.reset();
    game_->ExpectOnly(old_);
  }
}

}  // namespace
