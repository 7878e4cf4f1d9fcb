// Other programs holding the game's files while the update runs: a hold
// that ends within a few seconds is waited for, and the update completes; a
// hold that does not end fails the update within 10 s of its first refusal,
// whatever steps follow, with the game's files as they were, or, where that
// cannot be, with what the next update completes, and an error that says so.
// Time here is the hooks' counted clock (held_files.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "error_texts.h"
#include "errors.h"
#include "expected_names.h"
#include "game_folder.h"
#include "held_files.h"
#include "hold_patience.h"
#include "payload_fixture.h"
#include "text.h"
#include "update_sequence.h"

namespace {

using namespace testing_support;
using updater::win::kHoldPatienceMs;

constexpr const wchar_t* kExe = expected::kExeFile;
constexpr const wchar_t* kDat = expected::kDatFile;

// From the first refusal of a hold that does not end, the error comes
// within this long.
constexpr DWORD kErrorWithinMs = 10000;
// A hold this long on any file, at any step, never fails an update.
constexpr DWORD kLongestHarmlessHoldMs = 3000;

class HeldFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.Put(old_); }
  std::wstring Exe() const { return folder_.Exe(); }
  std::wstring Dat() const { return folder_.Dat(); }

  // Runs the update from this program's own payloads: the error's text, or
  // nothing when it completed.
  std::string Update(int* blocksWritten = nullptr) {
    try {
      updater::UpdateGameFiles(folder_.WithSeparator(), GetModuleHandleW(nullptr),
                               [&](std::uint64_t, std::uint64_t) {
                                 if (blocksWritten) ++*blocksWritten;
                               });
      return {};
    } catch (const updater::Exception& error) {
      return std::string(error.Message());
    }
  }

  std::string CannotCreate(const wchar_t* name) const {
    return error_texts::CreateError(updater::win::WideToUtf8(folder_.File(name)));
  }
  std::string StillNew(const wchar_t* name) const {
    return error_texts::UpdateIncomplete(updater::win::WideToUtf8(folder_.File(name)));
  }

  enum class Outcome { Completes, CannotCreate, StillNew };
  std::string ErrorText(Outcome outcome, const wchar_t* name) const {
    switch (outcome) {
      case Outcome::CannotCreate:
        return CannotCreate(name);
      case Outcome::StillNew:
        return StillNew(name);
      case Outcome::Completes:
        break;
    }
    return "";
  }

  void ExpectOldFilesOnly() { folder_.ExpectOnly(old_); }
  void ExpectNewFilesOnly() { folder_.ExpectOnly(new_); }
  // What an interrupted update leaves is completed by the next one.
  void ExpectTheNextUpdateCompletes() {
    EXPECT_EQ(Update(), "");
    ExpectNewFilesOnly();
  }

  GameFolder folder_;
  const GameFiles old_ = SmallOldGameFiles();
  const GameFiles new_ = {DecodedResource(L"EXE"), DecodedResource(L"DAT")};
};

// Each step of the update at which another program's hold can begin, by the
// call and the file it refuses, and the errors a hold gives there.
struct HeldStep {
  const char* name;
  FileCall call;
  std::wstring file;
  std::vector<DWORD> errors;
  int letThrough = 0;          // the calls that come before the step
  bool leftoverFirst = false;  // a leftover of an earlier run is there to remove
};

const std::vector<DWORD> kSharing = {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION};
const std::vector<DWORD> kSharingOrDenied = {ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION,
                                             ERROR_ACCESS_DENIED};

const HeldStep kHeldSteps[] = {
    {"opening the data file", FileCall::Open, std::wstring(L"\\") + expected::kDatFile, kSharing},
    {"removing a leftover", FileCall::Delete, std::wstring(expected::kDatFile) + L".~update",
     kSharingOrDenied, 0, true},
    {"linking the backup", FileCall::Link, std::wstring(expected::kExeFile) + L".~backup",
     kSharing},
    {"renaming onto the executable", FileCall::Rename,
     std::wstring(expected::kExeFile) + L".~update", kSharingOrDenied},
    {"renaming onto the data file", FileCall::Rename,
     std::wstring(expected::kDatFile) + L".~update", kSharingOrDenied},
    {"removing the backup", FileCall::Delete, std::wstring(expected::kExeFile) + L".~backup",
     kSharingOrDenied},
};

TEST_F(HeldFilesTest, HoldOfAFewSecondsAtAnyStepIsWaitedFor) {
  for (const HeldStep& step : kHeldSteps) {
    for (const DWORD error : step.errors) {
      SCOPED_TRACE(std::string(step.name) + ", error " + std::to_string(error));
      SetUp();
      if (step.leftoverFirst) WriteFileText(Dat() + L".~update", "left by an earlier run");
      const HeldFiles held(
          {{step.call, step.file, error, kForGood, step.letThrough, kLongestHarmlessHoldMs}});
      EXPECT_EQ(Update(), "");
      EXPECT_GE(held.PausedMs(), kLongestHarmlessHoldMs / 2) << "the hold was not met";
      ExpectNewFilesOnly();
    }
  }
}

// On a volume without hard links the backup is a copy, which a hold on the
// file it copies can refuse too.
TEST_F(HeldFilesTest, HoldOnTheFileBeingCopiedIsWaitedFor) {
  for (const DWORD error : kSharing) {
    SCOPED_TRACE(error);
    SetUp();
    const HeldFiles held({{FileCall::Link, L".~backup", ERROR_ACCESS_DENIED, kForGood},
                          {FileCall::Copy, std::wstring(expected::kDatFile) + L".~backup", error,
                           kForGood, 0, kLongestHarmlessHoldMs}});
    EXPECT_EQ(Update(), "");
    EXPECT_GT(held.PausedMs(), 0u);
    ExpectNewFilesOnly();
  }
}

// A hold that does not end, beginning at each step in turn: however many
// steps it meets after that (the rollback, the removal of the updater's own
// files), the error comes within 10 s of its first refusal, and only what
// the next update removes or completes is left beside the game's files.
TEST_F(HeldFilesTest, HoldThatDoesNotEndEndsTheUpdateWithinTenSeconds) {
  const Refusal dataFileReplaced = {FileCall::Rename,
                                    std::wstring(expected::kDatFile) + L".~update",
                                    ERROR_ACCESS_DENIED, kForGood};
  const struct {
    const char* name;
    std::vector<Refusal> refusals;
    Outcome outcome;
    const wchar_t* namedFile;
    std::vector<std::wstring> leftBehind;  // beside the game files
    bool exeIsNew = false;
    bool noOldExe = false;  // the game folder has no executable to begin with
  } cases[] = {
      {"a leftover of an earlier run, when removed",
       {{FileCall::Delete, std::wstring(expected::kDatFile) + L".~backup", 32, kForGood}},
       Outcome::CannotCreate,
       kDat,
       {std::wstring(expected::kDatFile) + L".~backup"}},
      {"the data file, when opened (after the leftovers are removed)",
       {{FileCall::Open, std::wstring(L"\\") + expected::kDatFile, 32, kForGood}},
       Outcome::CannotCreate,
       kDat},
      {"the executable, when linked as the backup",
       {{FileCall::Link, std::wstring(expected::kExeFile) + L".~backup", 32, kForGood}},
       Outcome::CannotCreate,
       kExe},
      {"the executable, when copied as the backup",
       {{FileCall::Link, L".~backup", ERROR_ACCESS_DENIED, kForGood},
        {FileCall::Copy, std::wstring(expected::kExeFile) + L".~backup", 32, kForGood}},
       Outcome::CannotCreate,
       kExe},
      {"the executable, when replaced",
       {{FileCall::Rename, std::wstring(expected::kExeFile) + L".~update", ERROR_ACCESS_DENIED,
         kForGood}},
       Outcome::CannotCreate,
       kExe},
      {"the data file, when replaced", {dataFileReplaced}, Outcome::CannotCreate, kDat},
      {"the data file when replaced, then its staged file when removed",
       {dataFileReplaced,
        {FileCall::Delete, std::wstring(expected::kDatFile) + L".~update", 32, kForGood}},
       Outcome::CannotCreate,
       kDat,
       {std::wstring(expected::kDatFile) + L".~update"}},
      {"the game started between the renames: the executable cannot be put back",
       {dataFileReplaced,
        {FileCall::Rename, std::wstring(expected::kExeFile) + L".~backup", 5, kForGood}},
       Outcome::StillNew,
       kExe,
       {std::wstring(expected::kExeFile) + L".~backup"},
       true},
      {"the same with no executable before: the new one cannot be removed",
       {dataFileReplaced,
        {FileCall::Delete, std::wstring(L"\\") + expected::kExeFile, 5, kForGood}},
       Outcome::StillNew,
       kExe,
       {},
       true,
       true},
      {"the backups, when removed after success",
       {{FileCall::Delete, L".~backup", 32, kForGood, 1}},
       Outcome::Completes,
       nullptr,
       {std::wstring(expected::kExeFile) + L".~backup",
        std::wstring(expected::kDatFile) + L".~backup"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.noOldExe) DeleteFileW(Exe().c_str());
    // A leftover to remove in every case; in the first, the hold is on it.
    WriteFileText(Dat() + L".~backup", "left by an earlier run");
    {
      const HeldFiles held(c.refusals);
      EXPECT_EQ(Update(), ErrorText(c.outcome, c.namedFile));
      EXPECT_GE(held.SinceFirstRefusalMs(), kHoldPatienceMs) << "gave up before its time";
      EXPECT_LE(held.SinceFirstRefusalMs(), kErrorWithinMs);
    }
    if (c.outcome != Outcome::Completes) {
      EXPECT_EQ(ReadFileBytes(Exe()), c.exeIsNew ? new_.exe : old_.exe);
      EXPECT_EQ(ReadFileBytes(Dat()), old_.dat);
    } else {
      EXPECT_EQ(ReadFileBytes(Exe()), new_.exe);
      EXPECT_EQ(ReadFileBytes(Dat()), new_.dat);
    }
    std::vector<std::wstring> names = {kExe, kDat};
    names.insert(names.end(), c.leftBehind.begin(), c.leftBehind.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(folder_.Names(), names);
    ExpectTheNextUpdateCompletes();
  }
}

// The data file cannot be replaced, so the executable, replaced already, is
// put back, waiting for a hold that ends.
TEST_F(HeldFilesTest, RollbackWaitsForAHoldThatEnds) {
  const HeldFiles held(
      {{FileCall::Rename, std::wstring(expected::kDatFile) + L".~update", ERROR_ACCESS_DENIED,
        kForGood},
       {FileCall::Rename, std::wstring(expected::kExeFile) + L".~backup", ERROR_ACCESS_DENIED, 3}});
  EXPECT_EQ(Update(), CannotCreate(kDat));
  ExpectOldFilesOnly();
}

// A hold present from the start fails the update before anything is
// decoded; access denied where a hold does not give it is not waited for:
// a folder the player may not write to fails at once, and a volume that
// refuses hard links gets a copy at once.
TEST_F(HeldFilesTest, RefusalsThatAreNotWaitedFor) {
  const struct {
    const char* name;
    Refusal refusal;
    Outcome outcome;
    bool waited;
  } cases[] = {
      {"the data file held from the start",
       {FileCall::Open, std::wstring(L"\\") + expected::kDatFile, ERROR_SHARING_VIOLATION,
        kForGood},
       Outcome::CannotCreate,
       true},
      {"the data file denied when checked",
       {FileCall::Open, std::wstring(L"\\") + expected::kDatFile, ERROR_ACCESS_DENIED, kForGood},
       Outcome::CannotCreate,
       false},
      {"hard links denied",
       {FileCall::Link, L".~backup", ERROR_ACCESS_DENIED, kForGood},
       Outcome::Completes,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    WriteFileText(Dat() + L".~update", "left by an earlier run");
    const HeldFiles held({c.refusal});
    int blocksWritten = 0;
    EXPECT_EQ(Update(&blocksWritten), ErrorText(c.outcome, kDat));
    EXPECT_EQ(held.PausedMs() > 0, c.waited);
    if (c.outcome != Outcome::Completes) {
      EXPECT_EQ(blocksWritten, 0) << "decoded before the failure";
      EXPECT_EQ(ReadFileBytes(Exe()), old_.exe);
      EXPECT_EQ(ReadFileBytes(Dat()), old_.dat);
    }
  }
}

// Not knowing whether there is a file to keep is a failure, not "no file".
TEST_F(HeldFilesTest, UnreadableAttributesWhenReplacingFailWithTheFileAsItWas) {
  updater::win::HoldPatience patience;
  std::vector<updater::StagedPayload> staged;
  staged.push_back(
      StageWhole(OwnResource(L"EXE"), ChecksumOf(DecodedResource(L"EXE")), Exe(), patience));
  {
    const HeldFiles held(
        {{FileCall::Attributes, std::wstring(L"\\") + expected::kExeFile, ERROR_ACCESS_DENIED, 1}});
    try {
      updater::CommitAll(staged);
      ADD_FAILURE() << "no error";
    } catch (const updater::EFCreateError& error) {
      EXPECT_EQ(error.Message(), CannotCreate(kExe));
    }
  }
  staged.clear();
  ExpectOldFilesOnly();
}

// A file deleted while another program holds it open, sharing deletion,
// keeps its name until that program lets go: a leftover removed so must
// be gone before its name is made anew. The hold meets the update, which
// completes once it has ended.
TEST_F(HeldFilesTest, LeftoverStillNamedAfterItsRemovalIsWaitedFor) {
  for (const wchar_t* name : {L".~update", L".~shared"}) {
    SCOPED_TRACE(updater::win::WideToUtf8(name));
    folder_.Put(old_);
    const std::wstring leftover = Exe() + name;
    WriteFileText(leftover, "left by an earlier run");
    const HeldFiles held({}, {{leftover, kLongestHarmlessHoldMs}});
    EXPECT_EQ(Update(), "");
    EXPECT_GT(held.Refused(), 0) << "the name was free when the update looked: nothing to wait for";
    EXPECT_TRUE(held.NameHoldsEnded()) << "the update stopped before the hold ended";
    ExpectNewFilesOnly();
  }
}

}  // namespace
