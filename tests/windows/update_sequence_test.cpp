// The update of both game files: all or nothing.
#include <gtest/gtest.h>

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

  void Update(const updater::DecodeStep& decode = &updater::DecodeStream) {
    updater::UpdateGameFiles(folder_.WithSeparator(), GetModuleHandleW(nullptr), decode);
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

TEST_F(UpdateSequenceTest, FailureWhileDecodingEitherFileChangesNothing) {
  for (int failingRow : {0, 1}) {
    SCOPED_TRACE(failingRow);
    int row = 0;
    auto decode = [&](updater::ByteSource& input, updater::ByteSink& output) {
      if (row++ == failingRow) throw updater::EWriteError();
      updater::DecodePayload(input, output);
    };
    EXPECT_THROW(Update(decode), updater::EWriteError);
    ExpectOldFilesOnly();
  }
}

TEST_F(UpdateSequenceTest, RefusedSecondReplacementPutsTheFirstFileBack) {
  // The data file becomes read-only after it was staged, just before the
  // replacements: the executable has already been replaced by then.
  int row = 0;
  auto decode = [&](updater::ByteSource& input, updater::ByteSink& output) {
    if (row++ == 1) SetFileAttributesW(Dat().c_str(), FILE_ATTRIBUTE_READONLY);
    updater::DecodePayload(input, output);
  };
  EXPECT_THROW(Update(decode), updater::EFCreateError);
  MakeWritable(Dat());
  ExpectOldFilesOnly();
}

TEST_F(UpdateSequenceTest, DamagedSecondPayloadChangesNothing) {
  // The data file's payload is swapped for a damaged container.
  int row = 0;
  auto decode = [&](updater::ByteSource& input, updater::ByteSink& output) {
    if (row++ == 1) {
      updater::win::ResourceStream damaged(GetModuleHandleW(nullptr), L"CORRUPT");
      updater::DecodePayload(damaged, output);
      return;
    }
    updater::DecodePayload(input, output);
  };
  EXPECT_THROW(Update(decode), updater::EReadError);
  ExpectOldFilesOnly();
}

}  // namespace
