// Staging one payload beside its game file and replacing the file with it:
// the file is written whole or not at all, nothing of the updater's own is
// left behind, and nothing someone else placed is ever written through.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "error_texts.h"
#include "errors.h"
#include "expected_names.h"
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
  std::wstring Target() const { return folder_.File(expected::kExeFile); }

  // Stages a payload resource of this program, checked against what it
  // really decodes to, and replaces the target with it.
  void Install(const wchar_t* resource, const std::wstring& target) {
    StagedPayload staged =
        StageWhole(OwnResource(resource), ChecksumOf(DecodedResource(resource)), target, patience_);
    staged.Commit();
    staged.Finish();
  }

  // The target's bytes and attributes must be exactly as before, with
  // nothing else in the folder.
  void ExpectUntouched(const Bytes& before, DWORD attributes) {
    EXPECT_EQ(ReadFileBytes(Target()), before);
    EXPECT_EQ(GetFileAttributesW(Target().c_str()), attributes);
    EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{expected::kExeFile});
  }

  static std::string CreateErrorText(const std::wstring& path) {
    return error_texts::CreateError(updater::win::WideToUtf8(path));
  }

  TempFolder folder_;
  updater::win::HoldPatience patience_;
};

TEST_F(StagedPayloadTest, WritesTheDecodedPayload) {
  Install(L"EXE", Target());
  EXPECT_EQ(ReadFileBytes(Target()), DecodedResource(L"EXE"));
  EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{expected::kExeFile});
}

TEST_F(StagedPayloadTest, ReplacesALongerFileWhole) {
  WriteFileBytes(Target(), Bytes(3 * 1024 * 1024, 'x'));
  Install(L"DAT", Target());
  EXPECT_EQ(ReadFileBytes(Target()), DecodedResource(L"DAT"));
  EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{expected::kExeFile});
}

TEST_F(StagedPayloadTest, MissingFolderIsNotCreated) {
  const std::wstring target = folder_.File(std::wstring(L"missing\\") + expected::kExeFile);
  try {
    Install(L"EXE", target);
    FAIL() << "no error";
  } catch (const updater::EFCreateError& error) {
    EXPECT_EQ(error.Message(), CreateErrorText(target));
  }
  EXPECT_TRUE(folder_.Names().empty());
}

BOOL WINAPI FailingFlush(HANDLE) {
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

// Whatever refuses the update, the target is left exactly as it was, with
// nothing else beside it. (Another program's hold on the target is met
// when the update first opens it, and held off from then on: old_game_file.h.)
TEST_F(StagedPayloadTest, RefusedUpdateLeavesTheTargetAsItWas) {
  const Bytes decoded = DecodedResource(L"EXE");
  const updater::PayloadChecksum checksum = ChecksumOf(decoded);
  const std::string readError(error_texts::kReadError);
  const std::string writeError(error_texts::kWriteError);
  const auto withAttribute = [](DWORD attribute) {
    return [attribute](const std::wstring& target) {
      SetFileAttributesW(target.c_str(), attribute);
      return std::shared_ptr<void>();
    };
  };
  const auto nothing = [](const std::wstring&) { return std::shared_ptr<void>(); };
  const struct {
    const char* name;
    // Sets up the refusal; what it returns keeps it up until the update is over.
    std::function<std::shared_ptr<void>(const std::wstring& target)> refuse;
    const wchar_t* resource;
    updater::PayloadChecksum expected;
    std::string error;
  } cases[] = {
      {"read-only", withAttribute(FILE_ATTRIBUTE_READONLY), L"EXE", checksum,
       CreateErrorText(Target())},
      {"hidden", withAttribute(FILE_ATTRIBUTE_HIDDEN), L"EXE", checksum, CreateErrorText(Target())},
      {"system", withAttribute(FILE_ATTRIBUTE_SYSTEM), L"EXE", checksum, CreateErrorText(Target())},
      {"a damaged container", nothing, L"CORRUPT", {}, readError},
      {"a payload not matching its checksum",
       nothing,
       L"EXE",
       {checksum.crc32 ^ 1, checksum.size},
       readError},
      {"the flush refused",
       [](const std::wstring&) -> std::shared_ptr<void> {
         return std::make_shared<ImportHook>("kernel32.dll", "FlushFileBuffers",
                                             reinterpret_cast<void*>(&FailingFlush));
       },
       L"EXE", checksum, writeError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes before = {'o', 'l', 'd'};
    MakeWritable(Target());
    WriteFileBytes(Target(), before);
    std::shared_ptr<void> refusal = c.refuse(Target());
    const DWORD attributes = GetFileAttributesW(Target().c_str());
    try {
      StagedPayload staged = StageWhole(OwnResource(c.resource), c.expected, Target(), patience_);
      staged.Commit();
      staged.Finish();
      ADD_FAILURE() << "no error";
    } catch (const updater::Exception& error) {
      EXPECT_EQ(error.Message(), c.error);
    }
    refusal.reset();
    ExpectUntouched(before, attributes);
  }
}

TEST_F(StagedPayloadTest, WriteFailureAtAnyBlockLeavesTheTargetAndNoTemporaryFile) {
  const fs::path disk = RootOf(TestDisk::Small);
  if (disk.empty()) return;
  const TempFolder game(disk);
  const TempFolder filler(disk);
  const std::wstring target = game.File(expected::kExeFile);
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
    EXPECT_THROW(StageWhole(OwnResource(L"LARGE"), ChecksumOf(large), target, patience_),
                 updater::EWriteError);
    EXPECT_EQ(ReadFileBytes(target), before);
    EXPECT_EQ(game.Names(), std::vector<std::wstring>{expected::kExeFile});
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
                                 std::wstring(L"flush ") + expected::kExeFile + L".~update",
                                 std::wstring(L"rename ") + expected::kExeFile + L".~update to " +
                                     expected::kExeFile,
                             }));
  EXPECT_EQ(ReadFileBytes(Target()), DecodedResource(L"EXE"));
}

TEST_F(StagedPayloadTest, LeftoversOfAnInterruptedRunAreRemovedAndNothingElse) {
  WriteFileText(updater::StagedFileName(Target()), "half-written");
  WriteFileText(updater::BackupFileName(Target()), "old backup");
  WriteFileText(updater::SharedFileName(Target()), "shared content of a run the system stopped");
  WriteFileText(folder_.File(std::wstring(expected::kExeFile) + L".bak"), "the player's own file");
  updater::RemoveLeftovers(Target(), patience_);
  EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{std::wstring(expected::kExeFile) + L".bak"});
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
    updater::RemoveLeftovers(Target(), patience_);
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

// The file a set's shared content is decoded into: made new beside the
// target, read back as written, and gone once closed.
TEST_F(StagedPayloadTest, SharedContentFileIsReadBackAndGoneOnceClosed) {
  const std::wstring shared = updater::SharedFileName(Target());
  const Bytes written = DecodedResource(L"EXE");
  {
    updater::SharedContentFile file(Target(), patience_);
    file.Sink().WriteBuffer(written.data(), written.size());
    EXPECT_TRUE(fs::exists(shared));
    Bytes readBack(1000);
    file.Sink().ReadBack(written.size() - 1000, readBack.data(), readBack.size());
    EXPECT_EQ(readBack, Bytes(written.end() - 1000, written.end()));
  }
  EXPECT_FALSE(fs::exists(shared));
  EXPECT_TRUE(folder_.Names().empty());
}

// A file or a link placed at the shared content's name after the leftovers
// were removed is never opened or written: the staging fails naming the
// target.
TEST_F(StagedPayloadTest, NamePlacedAtTheSharedContentsNameIsRefused) {
  TempFolder elsewhere;
  const std::wstring victim = elsewhere.File(L"victim.txt");
  const Bytes victimBytes = {'v', 'i', 'c', 't', 'i', 'm'};
  const std::wstring placed = updater::SharedFileName(Target());
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to another file" : "a file of its own");
    WriteFileBytes(victim, victimBytes);
    if (link) {
      ASSERT_TRUE(CreateHardLinkW(placed.c_str(), victim.c_str(), nullptr));
    } else {
      WriteFileBytes(placed, victimBytes);
    }
    try {
      updater::SharedContentFile file(Target(), patience_);
      FAIL() << "no error";
    } catch (const updater::EFCreateError& error) {
      EXPECT_EQ(error.Message(), CreateErrorText(Target()));
    }
    EXPECT_EQ(ReadFileBytes(victim), victimBytes);
    EXPECT_EQ(ReadFileBytes(placed), victimBytes);
    DeleteFileW(placed.c_str());
  }
}

}  // namespace
