// The update of both game files: all or nothing, and nothing at all from a
// damaged updater.
#include <gtest/gtest.h>

#include <vector>

#include "errors.h"
#include "payload_fixture.h"
#include "text.h"
#include "update_sequence.h"

namespace {

using namespace testing_support;

class UpdateSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(Exe(), oldExe_);
    WriteFileBytes(Dat(), oldDat_);
  }
  std::wstring Exe() const { return folder_.File(L"TORUMIKA.EXE"); }
  std::wstring Dat() const { return folder_.File(L"kv_data.kvb"); }

  void ExpectOldFilesOnly() {
    EXPECT_EQ(ReadFileBytes(Exe()), oldExe_);
    EXPECT_EQ(ReadFileBytes(Dat()), oldDat_);
    EXPECT_EQ(folder_.Names(), (std::vector<std::wstring>{L"TORUMIKA.EXE", L"kv_data.kvb"}));
  }

  // The update from this test program's own payloads, or from a module's.
  void Update(HMODULE module = GetModuleHandleW(nullptr)) {
    updater::UpdateGameFiles(folder_.WithSeparator(), module);
  }

  TempFolder folder_;
  const Bytes oldExe_ = {'o', 'l', 'd', ' ', 'e', 'x', 'e'};
  const Bytes oldDat_ = {'o', 'l', 'd', ' ', 'd', 'a', 't'};
};

TEST_F(UpdateSequenceTest, WritesBothFiles) {
  Update();
  EXPECT_EQ(ReadFileBytes(Exe()), DecodedResource(L"EXE"));
  EXPECT_EQ(ReadFileBytes(Dat()), DecodedResource(L"DAT"));
  EXPECT_EQ(folder_.Names(), (std::vector<std::wstring>{L"TORUMIKA.EXE", L"kv_data.kvb"}));
}

TEST_F(UpdateSequenceTest, CreatesFilesThatWereMissing) {
  DeleteFileW(Dat().c_str());
  Update();
  EXPECT_EQ(ReadFileBytes(Dat()), DecodedResource(L"DAT"));
}

TEST_F(UpdateSequenceTest, LeftoversOfAnInterruptedRunAreRemoved) {
  WriteFileText(Exe() + L".~update", "half-written");
  WriteFileText(Dat() + L".~backup", "old backup");
  WriteFileText(folder_.File(L"kv_data.kvb.bak"), "the player's own file");
  Update();
  EXPECT_EQ(folder_.Names(),
            (std::vector<std::wstring>{L"TORUMIKA.EXE", L"kv_data.kvb", L"kv_data.kvb.bak"}));
}

TEST_F(UpdateSequenceTest, ProtectedDataFileKeepsTheExecutableOldToo) {
  SetFileAttributesW(Dat().c_str(), FILE_ATTRIBUTE_READONLY);
  try {
    Update();
    FAIL() << "no error";
  } catch (const updater::EFCreateError& error) {
    EXPECT_EQ(error.Message(), "ファイル " + updater::win::WideToUtf8(Dat()) + " を作成できません");
  }
  MakeWritable(Dat());
  ExpectOldFilesOnly();
}

// Each module is an updater damaged in one way; none may change a game file.
TEST_F(UpdateSequenceTest, DamagedUpdaterChangesNothing) {
  const std::string readError = "ストリームからの読み込みエラー";
  const struct {
    const wchar_t* module;
    std::string message;
  } cases[] = {
      {L"payloads_exe_damaged", readError},
      {L"payloads_dat_damaged", readError},
      {L"payloads_digests_swapped", readError},
      {L"payloads_without_digests", readError},
      {L"payloads_without_dat_digest", readError},
      {L"payloads_without_dat", "DAT リソースが見つかりません"},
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

TEST_F(UpdateSequenceTest, RefusedSecondReplacementPutsTheFirstFileBack) {
  std::vector<updater::StagedPayload> staged;
  for (const auto& [resource, target] : {std::pair{L"EXE", Exe()}, std::pair{L"DAT", Dat()}}) {
    staged.push_back(updater::StagedPayload::Stage(OwnResource(resource),
                                                   DigestOf(DecodedResource(resource)), target));
  }
  // The data file becomes read-only after it was staged, just before the
  // replacements: the executable is replaced first, then put back.
  SetFileAttributesW(Dat().c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_THROW(updater::CommitAll(staged), updater::EFCreateError);
  staged.clear();
  MakeWritable(Dat());
  ExpectOldFilesOnly();
}

}  // namespace
