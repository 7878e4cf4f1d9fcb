// Other programs holding the game's files while the update runs: a hold
// that ends is waited for, and the update completes; a hold that does not
// end fails the update with the game's files as they were and nothing of
// the updater's left beside them, or, where that cannot be, with what the
// next update completes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "errors.h"
#include "held_files.h"
#include "payload_fixture.h"
#include "retry_while_held.h"
#include "text.h"
#include "update_sequence.h"

namespace {

using namespace testing_support;
using updater::win::kHoldPatienceMs;

constexpr wchar_t kExe[] = L"TORUMIKA.EXE";
constexpr wchar_t kDat[] = L"kv_data.kvb";

class HeldFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(Exe(), oldExe_);
    WriteFileBytes(Dat(), oldDat_);
  }
  std::wstring Exe() const { return folder_.File(kExe); }
  std::wstring Dat() const { return folder_.File(kDat); }

  // Runs the update from this program's own payloads: the error's text, or
  // nothing when it completed.
  std::string Update() {
    try {
      updater::UpdateGameFiles(folder_.WithSeparator());
      return {};
    } catch (const updater::Exception& error) {
      return std::string(error.Message());
    }
  }

  std::string CannotCreate(const std::wstring& path) const {
    return "ファイル " + updater::win::WideToUtf8(path) + " を作成できません";
  }

  void ExpectOldFilesOnly() {
    EXPECT_EQ(ReadFileBytes(Exe()), oldExe_);
    EXPECT_EQ(ReadFileBytes(Dat()), oldDat_);
    EXPECT_EQ(folder_.Names(), (std::vector<std::wstring>{kExe, kDat}));
  }
  void ExpectNewFilesOnly() {
    EXPECT_EQ(ReadFileBytes(Exe()), DecodedResource(L"EXE"));
    EXPECT_EQ(ReadFileBytes(Dat()), DecodedResource(L"DAT"));
    EXPECT_EQ(folder_.Names(), (std::vector<std::wstring>{kExe, kDat}));
  }
  // What an interrupted update leaves is completed by the next one.
  void ExpectTheNextUpdateCompletes() {
    EXPECT_EQ(Update(), "");
    ExpectNewFilesOnly();
  }

  TempFolder folder_;
  const Bytes oldExe_ = {'o', 'l', 'd', ' ', 'e', 'x', 'e'};
  const Bytes oldDat_ = {'o', 'l', 'd', ' ', 'd', 'a', 't'};
};

// Each step of the update that another program's hold can refuse, by the
// call and the file it is refused on, and the errors a hold gives there.
struct HeldStep {
  const char* name;
  FileCall call;
  const wchar_t* file;
  std::vector<DWORD> errors;
  bool leftoverFirst = false;  // a leftover of an earlier run is there to remove
};

const std::vector<DWORD> kAlwaysHeld = {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION};
const std::vector<DWORD> kHeldOrDenied = {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION,
                                          ERROR_ACCESS_DENIED};

const HeldStep kHeldSteps[] = {
    {"checking the data file", FileCall::Open, L"\\kv_data.kvb", kAlwaysHeld},
    {"removing a leftover", FileCall::Delete, L"kv_data.kvb.~update", kAlwaysHeld, true},
    {"linking the backup", FileCall::Link, L"TORUMIKA.EXE.~backup", kAlwaysHeld},
    {"renaming onto the executable", FileCall::Rename, L"TORUMIKA.EXE.~update", kHeldOrDenied},
    {"renaming onto the data file", FileCall::Rename, L"kv_data.kvb.~update", kHeldOrDenied},
    {"removing the backup", FileCall::Delete, L"TORUMIKA.EXE.~backup", kHeldOrDenied},
};

TEST_F(HeldFilesTest, HoldThatEndsIsWaitedFor) {
  for (const HeldStep& step : kHeldSteps) {
    for (const DWORD error : step.errors) {
      SCOPED_TRACE(std::string(step.name) + ", error " + std::to_string(error));
      SetUp();
      if (step.leftoverFirst) WriteFileText(Dat() + L".~update", "left by an earlier run");
      const HeldFiles held({{step.call, step.file, error, 3}});
      EXPECT_EQ(Update(), "");
      EXPECT_EQ(held.Refused(), 3);
      EXPECT_GT(held.PausedMs(), 0u);
      ExpectNewFilesOnly();
    }
  }
}

// On a volume without hard links the backup is a copy, which a hold on the
// file it copies can refuse too.
TEST_F(HeldFilesTest, HoldOnTheFileBeingCopiedIsWaitedFor) {
  for (const DWORD error : kAlwaysHeld) {
    SCOPED_TRACE(error);
    SetUp();
    const HeldFiles held({{FileCall::Link, L".~backup", ERROR_ACCESS_DENIED, kForGood},
                          {FileCall::Copy, L"kv_data.kvb.~backup", error, 3}});
    EXPECT_EQ(Update(), "");
    EXPECT_GT(held.PausedMs(), 0u);
    ExpectNewFilesOnly();
  }
}

TEST_F(HeldFilesTest, HoldThatDoesNotEndFailsTheUpdateAfterAFewSeconds) {
  const struct {
    const char* name;
    std::vector<Refusal> refusals;
    const wchar_t* failingFile;
    std::vector<std::wstring> leftBehind;  // beside the old game files
  } cases[] = {
      {"the data file, when checked", {{FileCall::Open, L"\\kv_data.kvb", 32, kForGood}}, kDat},
      {"the executable, when linked as the backup",
       {{FileCall::Link, L"TORUMIKA.EXE.~backup", 32, kForGood}},
       kExe},
      {"the executable, when copied as the backup",
       {{FileCall::Link, L".~backup", ERROR_ACCESS_DENIED, kForGood},
        {FileCall::Copy, L"TORUMIKA.EXE.~backup", 32, kForGood}},
       kExe},
      {"the data file, when replaced",
       {{FileCall::Rename, L"kv_data.kvb.~update", ERROR_ACCESS_DENIED, kForGood}},
       kDat},
      {"the staged data file too, when removed after the failure",
       {{FileCall::Rename, L"kv_data.kvb.~update", ERROR_ACCESS_DENIED, kForGood},
        {FileCall::Delete, L"kv_data.kvb.~update", 32, kForGood}},
       kDat,
       {L"kv_data.kvb.~update"}},
      {"a leftover of an earlier run",
       {{FileCall::Delete, L"kv_data.kvb.~backup", 32, kForGood}},
       kDat,
       {L"kv_data.kvb.~backup"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // A leftover to remove in every case; in the last, the hold is on it.
    WriteFileText(Dat() + L".~backup", "left by an earlier run");
    {
      const HeldFiles held(c.refusals);
      EXPECT_EQ(Update(), CannotCreate(folder_.File(c.failingFile)));
      // One step waited its patience, or two: the step that failed and the
      // removal of what it leaves.
      EXPECT_GE(held.PausedMs(), kHoldPatienceMs);
      EXPECT_LE(held.PausedMs(), 2 * kHoldPatienceMs + 500);
    }
    EXPECT_EQ(ReadFileBytes(Exe()), oldExe_);
    EXPECT_EQ(ReadFileBytes(Dat()), oldDat_);
    std::vector<std::wstring> names = {kExe, kDat};
    names.insert(names.end(), c.leftBehind.begin(), c.leftBehind.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(folder_.Names(), names);
    ExpectTheNextUpdateCompletes();
  }
}

TEST_F(HeldFilesTest, BackupHeldForGoodAfterSuccessIsRemovedByTheNextUpdate) {
  {
    const HeldFiles held({{FileCall::Delete, L".~backup", ERROR_SHARING_VIOLATION, kForGood}});
    EXPECT_EQ(Update(), "");
  }
  EXPECT_EQ(ReadFileBytes(Exe()), DecodedResource(L"EXE"));
  EXPECT_EQ(ReadFileBytes(Dat()), DecodedResource(L"DAT"));
  EXPECT_EQ(ReadFileBytes(Exe() + L".~backup"), oldExe_);
  EXPECT_EQ(ReadFileBytes(Dat() + L".~backup"), oldDat_);
  ExpectTheNextUpdateCompletes();
}

// The data file cannot be replaced, so the executable, replaced already, is
// put back; that too may meet a hold.
TEST_F(HeldFilesTest, RollbackWaitsForAHoldAndOtherwiseLeavesTheBackup) {
  const Refusal dataFileHeld = {FileCall::Rename, L"kv_data.kvb.~update", ERROR_ACCESS_DENIED,
                                kForGood};
  {
    SCOPED_TRACE("a hold that ends");
    const HeldFiles held(
        {dataFileHeld, {FileCall::Rename, L"TORUMIKA.EXE.~backup", ERROR_ACCESS_DENIED, 3}});
    EXPECT_EQ(Update(), CannotCreate(Dat()));
    ExpectOldFilesOnly();
  }
  {
    SCOPED_TRACE("a hold that does not end");
    SetUp();
    {
      const HeldFiles held(
          {dataFileHeld, {FileCall::Rename, L"TORUMIKA.EXE.~backup", 32, kForGood}});
      EXPECT_EQ(Update(), CannotCreate(Dat()));
    }
    EXPECT_EQ(ReadFileBytes(Exe()), DecodedResource(L"EXE"));
    EXPECT_EQ(ReadFileBytes(Exe() + L".~backup"), oldExe_);
    EXPECT_EQ(ReadFileBytes(Dat()), oldDat_);
    EXPECT_EQ(folder_.Names(), (std::vector<std::wstring>{kExe, L"TORUMIKA.EXE.~backup", kDat}));
    ExpectTheNextUpdateCompletes();
  }
}

// Access denied where the updater has not shown that it may replace the
// file is the player's folder refusing it, which no waiting mends.
TEST_F(HeldFilesTest, AccessDeniedBeforeTheUpdaterMayReplaceTheFileFailsAtOnce) {
  const struct {
    const char* name;
    Refusal refusal;
  } cases[] = {
      {"checking the data file", {FileCall::Open, L"\\kv_data.kvb", ERROR_ACCESS_DENIED, kForGood}},
      {"removing a leftover",
       {FileCall::Delete, L"kv_data.kvb.~update", ERROR_ACCESS_DENIED, kForGood}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    WriteFileText(Dat() + L".~update", "left by an earlier run");
    const HeldFiles held({c.refusal});
    EXPECT_EQ(Update(), CannotCreate(Dat()));
    EXPECT_EQ(held.PausedMs(), 0u);
    EXPECT_EQ(ReadFileBytes(Exe()), oldExe_);
    EXPECT_EQ(ReadFileBytes(Dat()), oldDat_);
  }
}

// Not knowing whether there is a file to keep is a failure, not "no file".
TEST_F(HeldFilesTest, UnreadableAttributesWhenReplacingFailWithTheFileAsItWas) {
  std::vector<updater::StagedPayload> staged;
  staged.push_back(
      updater::StagedPayload::Stage(OwnResource(L"EXE"), DigestOf(DecodedResource(L"EXE")), Exe()));
  {
    const HeldFiles held({{FileCall::Attributes, L"\\TORUMIKA.EXE", ERROR_ACCESS_DENIED, 1}});
    try {
      updater::CommitAll(staged);
      ADD_FAILURE() << "no error";
    } catch (const updater::EFCreateError& error) {
      EXPECT_EQ(error.Message(), CannotCreate(Exe()));
    }
  }
  staged.clear();
  ExpectOldFilesOnly();
}

// A file deleted while another program holds it open, sharing deletion,
// keeps its name until that program lets go: a leftover removed so must
// be gone before its name is made anew.
TEST_F(HeldFilesTest, LeftoverStillNamedAfterItsRemovalIsWaitedFor) {
  const std::wstring leftover = Exe() + L".~update";
  WriteFileText(leftover, "left by an earlier run");
  updater::win::UniqueFile held(CreateFileW(leftover.c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  std::jthread release([&] {
    Sleep(300);
    held.Reset();
  });
  EXPECT_EQ(Update(), "");
  ExpectNewFilesOnly();
}

}  // namespace
