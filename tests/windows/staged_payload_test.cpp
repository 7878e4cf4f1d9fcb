// Staging one payload beside its game file and replacing the file with it:
// the file is written whole or not at all, nothing of the updater's own is
// left behind, and nothing someone else placed is ever written through.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "errors.h"
#include "import_hook.h"
#include "payload_fixture.h"
#include "staged_payload.h"
#include "text.h"
#include "unique_handle.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using updater::StagedPayload;

class StagedPayloadTest : public ::testing::Test {
 protected:
  std::wstring Target() const { return folder_.File(L"TORUMIKA.EXE"); }

  // Stages a payload resource of this program, checked against what it
  // really decodes to, and replaces the target with it.
  void Install(const wchar_t* resource, const std::wstring& target) {
    StagedPayload staged =
        StagedPayload::Stage(OwnResource(resource), DigestOf(DecodedResource(resource)), target);
    staged.Commit();
    staged.Finish();
  }

  // The target's bytes and attributes must be exactly as before, with
  // nothing else in the folder.
  void ExpectUntouched(const Bytes& before, DWORD attributes) {
    EXPECT_EQ(ReadFileBytes(Target()), before);
    EXPECT_EQ(GetFileAttributesW(Target().c_str()), attributes);
    EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{L"TORUMIKA.EXE"});
  }

  static std::string CreateErrorText(const std::wstring& path) {
    return "ファイル " + updater::win::WideToUtf8(path) + " を作成できません";
  }

  TempFolder folder_;
};

TEST_F(StagedPayloadTest, WritesTheDecodedPayload) {
  Install(L"EXE", Target());
  EXPECT_EQ(ReadFileBytes(Target()), DecodedResource(L"EXE"));
  EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{L"TORUMIKA.EXE"});
}

TEST_F(StagedPayloadTest, ReplacesALongerFileWhole) {
  WriteFileBytes(Target(), Bytes(3 * 1024 * 1024, 'x'));
  Install(L"DAT", Target());
  EXPECT_EQ(ReadFileBytes(Target()), DecodedResource(L"DAT"));
  EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{L"TORUMIKA.EXE"});
}

TEST_F(StagedPayloadTest, MissingFolderIsNotCreated) {
  const std::wstring target = folder_.File(L"missing\\TORUMIKA.EXE");
  try {
    Install(L"EXE", target);
    FAIL() << "no error";
  } catch (const updater::EFCreateError& error) {
    EXPECT_EQ(error.Message(), CreateErrorText(target));
  }
  EXPECT_TRUE(folder_.Names().empty());
}

TEST_F(StagedPayloadTest, ProtectedTargetsAreLeftAsTheyWere) {
  for (DWORD attribute : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
    SCOPED_TRACE(attribute);
    const Bytes before = {'o', 'l', 'd'};
    MakeWritable(Target());
    WriteFileBytes(Target(), before);
    SetFileAttributesW(Target().c_str(), attribute);
    const DWORD attributes = GetFileAttributesW(Target().c_str());
    EXPECT_THROW(Install(L"EXE", Target()), updater::EFCreateError);
    ExpectUntouched(before, attributes);
  }
}

TEST_F(StagedPayloadTest, TargetHeldOpenByAnotherProgramIsLeftAsItWas) {
  const Bytes before = {'r', 'u', 'n', 'n', 'i', 'n', 'g'};
  WriteFileBytes(Target(), before);
  const DWORD attributes = GetFileAttributesW(Target().c_str());
  {
    const updater::win::UniqueFile held(CreateFileW(Target().c_str(), GENERIC_READ, 0, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    try {
      Install(L"EXE", Target());
      FAIL() << "no error";
    } catch (const updater::EFCreateError& error) {
      EXPECT_EQ(error.Message(), CreateErrorText(Target()));
    }
  }
  ExpectUntouched(before, attributes);
}

TEST_F(StagedPayloadTest, DamagedContainerLeavesTheTargetAndNoTemporaryFile) {
  const Bytes before = {'o', 'l', 'd'};
  WriteFileBytes(Target(), before);
  const DWORD attributes = GetFileAttributesW(Target().c_str());
  EXPECT_THROW(StagedPayload::Stage(OwnResource(L"CORRUPT"), {}, Target()), updater::EReadError);
  ExpectUntouched(before, attributes);
}

TEST_F(StagedPayloadTest, PayloadNotMatchingItsDigestIsRefused) {
  const Bytes decoded = DecodedResource(L"EXE");
  const updater::PayloadDigest wrong{DigestOf(decoded).crc32 ^ 1, decoded.size()};
  EXPECT_THROW(StagedPayload::Stage(OwnResource(L"EXE"), wrong, Target()), updater::EReadError);
  EXPECT_TRUE(folder_.Names().empty());
}

TEST_F(StagedPayloadTest, WriteFailureAtAnyBlockLeavesTheTargetAndNoTemporaryFile) {
  const fs::path disk = SmallDisk();
  if (disk.empty()) GTEST_SKIP() << "no small disk (S:)";
  const TempFolder game(disk);
  const TempFolder filler(disk);
  const std::wstring target = game.File(L"TORUMIKA.EXE");
  const Bytes before = {'o', 'l', 'd'};
  WriteFileBytes(target, before);

  // The large payload is written in 1 MiB blocks, then a final one: let the
  // disk fill up in each of them in turn.
  const Bytes large = DecodedResource(L"LARGE");
  ASSERT_GT(large.size(), 6u << 20);
  ULARGE_INTEGER free{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(disk.c_str(), &free, nullptr, nullptr));
  ASSERT_GT(free.QuadPart, large.size()) << "the small disk is too small";
  constexpr std::uint64_t kMiB = 1 << 20;
  for (const std::uint64_t room :
       {std::uint64_t{0}, kMiB / 2, kMiB * 3 / 2, kMiB * 5 / 2, kMiB * 7 / 2, kMiB * 9 / 2,
        kMiB * 11 / 2, std::uint64_t{large.size() - 4096}}) {
    SCOPED_TRACE(room);
    WriteFileBytes(filler.File(L"filler"), Bytes(free.QuadPart - room, 0));
    EXPECT_THROW(StagedPayload::Stage(OwnResource(L"LARGE"), DigestOf(large), target),
                 updater::EWriteError);
    EXPECT_EQ(ReadFileBytes(target), before);
    EXPECT_EQ(game.Names(), std::vector<std::wstring>{L"TORUMIKA.EXE"});
    fs::remove(filler.File(L"filler"));
  }
}

// The flushes and renames the engine asks of the system, in order, by file
// name; each is passed on to the system.
std::vector<std::wstring> fileSystemCalls;
std::unique_ptr<ImportHook> flushHook, moveHook;

std::wstring FileName(const std::wstring& path) {
  return fs::path(path).filename().wstring();
}

BOOL WINAPI RecordedFlush(HANDLE file) {
  wchar_t path[MAX_PATH * 2] = {};
  GetFinalPathNameByHandleW(file, path, static_cast<DWORD>(std::size(path)), FILE_NAME_NORMALIZED);
  fileSystemCalls.push_back(L"flush " + FileName(path));
  return flushHook->Original<decltype(&FlushFileBuffers)>()(file);
}

BOOL WINAPI RecordedMove(const wchar_t* from, const wchar_t* to, DWORD flags) {
  fileSystemCalls.push_back(L"rename " + FileName(from) + L" to " + FileName(to));
  return moveHook->Original<decltype(&MoveFileExW)>()(from, to, flags);
}

BOOL WINAPI FailingFlush(HANDLE) {
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

// What replaces the target must be on the disk before the rename: a rename
// that reached the disk first would leave, after a power failure, a game
// file holding nothing of either version.
TEST_F(StagedPayloadTest, StagedFileIsFlushedBeforeItReplacesTheTarget) {
  WriteFileBytes(Target(), {'o', 'l', 'd'});
  fileSystemCalls.clear();
  flushHook = std::make_unique<ImportHook>("kernel32.dll", "FlushFileBuffers",
                                           reinterpret_cast<void*>(&RecordedFlush));
  moveHook = std::make_unique<ImportHook>("kernel32.dll", "MoveFileExW",
                                          reinterpret_cast<void*>(&RecordedMove));
  Install(L"EXE", Target());
  moveHook.reset();
  flushHook.reset();
  EXPECT_EQ(fileSystemCalls, (std::vector<std::wstring>{
                                 L"flush TORUMIKA.EXE.~update",
                                 L"rename TORUMIKA.EXE.~update to TORUMIKA.EXE",
                             }));
  EXPECT_EQ(ReadFileBytes(Target()), DecodedResource(L"EXE"));
}

TEST_F(StagedPayloadTest, FailedFlushLeavesTheTargetAndNoTemporaryFile) {
  const Bytes before = {'o', 'l', 'd'};
  WriteFileBytes(Target(), before);
  const DWORD attributes = GetFileAttributesW(Target().c_str());
  {
    const ImportHook failing("kernel32.dll", "FlushFileBuffers",
                             reinterpret_cast<void*>(&FailingFlush));
    EXPECT_THROW(Install(L"EXE", Target()), updater::EWriteError);
  }
  ExpectUntouched(before, attributes);
}

TEST_F(StagedPayloadTest, LeftoversOfAnInterruptedRunAreRemovedAndNothingElse) {
  WriteFileText(updater::StagedFileName(Target()), "half-written");
  WriteFileText(updater::BackupFileName(Target()), "old backup");
  WriteFileText(folder_.File(L"TORUMIKA.EXE.bak"), "the player's own file");
  updater::RemoveLeftovers(Target());
  EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{L"TORUMIKA.EXE.bak"});
}

// The updater may run elevated in a folder others can write to: a file or a
// link placed at the name of its temporary or backup file after the
// leftovers were removed is never opened, written or replaced.
TEST_F(StagedPayloadTest, NamePlacedBeforeStagingOrReplacingIsRefused) {
  TempFolder elsewhere;
  const std::wstring victim = elsewhere.File(L"victim.txt");
  const Bytes victimBytes = {'v', 'i', 'c', 't', 'i', 'm'};
  const std::string placedText = "placed by someone else";

  const struct {
    const char* name;
    std::wstring (*placeAt)(const std::wstring& target);
    bool link;  // a hard link to the victim, else a file of its own
  } cases[] = {
      {"file at the staged name", &updater::StagedFileName, false},
      {"link at the staged name", &updater::StagedFileName, true},
      {"file at the backup name", &updater::BackupFileName, false},
      {"link at the backup name", &updater::BackupFileName, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Target(), {'o', 'l', 'd'});
    WriteFileBytes(victim, victimBytes);
    updater::RemoveLeftovers(Target());
    const std::wstring placed = c.placeAt(Target());
    if (c.link) {
      ASSERT_TRUE(CreateHardLinkW(placed.c_str(), victim.c_str(), nullptr));
    } else {
      WriteFileText(placed, placedText);
    }

    try {
      Install(L"EXE", Target());
      FAIL() << "no error";
    } catch (const updater::EFCreateError& error) {
      EXPECT_EQ(error.Message(), CreateErrorText(Target()));
    }
    EXPECT_EQ(ReadFileBytes(Target()), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(ReadFileBytes(victim), victimBytes);
    if (!c.link) {
      EXPECT_EQ(ReadFileBytes(placed), Bytes(placedText.begin(), placedText.end()));
    }
    EXPECT_EQ(folder_.Names().size(), 2u) << "only the target and the placed name";
    DeleteFileW(placed.c_str());
  }
}

}  // namespace
