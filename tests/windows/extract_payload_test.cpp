// Extraction of one payload resource into a game file: the file is written
// whole or not at all, and nothing of the updater's own is left behind.
#include <gtest/gtest.h>

#include "errors.h"
#include "extract_payload.h"
#include "payload_fixture.h"
#include "text.h"
#include "unique_handle.h"

namespace {

using namespace testing_support;
using updater::ExtractPayload;

// Each test works on one target name in a temporary folder and lists that folder afterwards, which
// is how a forgotten staged or backup file would show.
class ExtractPayloadTest : public ::testing::Test {
 protected:
  std::wstring Target() const { return folder_.File(L"TORUMIKA.EXE"); }

  // The target's bytes and attributes must be exactly as before, with
  // nothing else in the folder.
  void ExpectUntouched(const Bytes& before, DWORD attributes) {
    EXPECT_EQ(ReadFileBytes(Target()), before);
    EXPECT_EQ(GetFileAttributesW(Target().c_str()), attributes);
    EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{L"TORUMIKA.EXE"});
  }

  // The whole message is compared, in UTF-8 and with the full path, so a change of wording in the
  // updater must be made here too.
  static std::string CreateErrorText(const std::wstring& path) {
    return "ファイル " + updater::win::WideToUtf8(path) + " を作成できません";
  }

  TempFolder folder_;
};

TEST_F(ExtractPayloadTest, WritesTheDecodedPayload) {
  ExtractPayload(L"EXE", Target());
  EXPECT_EQ(ReadFileBytes(Target()), DecodedResource(L"EXE"));
  EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{L"TORUMIKA.EXE"});
}

TEST_F(ExtractPayloadTest, ReplacesALongerFileWhole) {
  // If the new payload were written over the old file without cutting it off, the remaining x
  // bytes would make the comparison fail.
  WriteFileBytes(Target(), Bytes(3 * 1024 * 1024, 'x'));
  ExtractPayload(L"DAT", Target());
  EXPECT_EQ(ReadFileBytes(Target()), DecodedResource(L"DAT"));
  EXPECT_EQ(folder_.Names(), std::vector<std::wstring>{L"TORUMIKA.EXE"});
}

TEST_F(ExtractPayloadTest, MissingResourceIsNamedAndNothingIsCreated) {
  try {
    ExtractPayload(L"NOPE", Target());
    FAIL() << "no error";
  } catch (const updater::EResNotFound& error) {
    EXPECT_EQ(error.Message(), "NOPE リソースが見つかりません");
  }
  EXPECT_TRUE(folder_.Names().empty());
}

TEST_F(ExtractPayloadTest, MissingFolderIsNotCreated) {
  // The parent folder does not exist. The empty listing at the end shows that it was not made on
  // the way to the error.
  const std::wstring target = folder_.File(L"missing\\TORUMIKA.EXE");
  try {
    ExtractPayload(L"EXE", target);
    FAIL() << "no error";
  } catch (const updater::EFCreateError& error) {
    EXPECT_EQ(error.Message(), CreateErrorText(target));
  }
  EXPECT_TRUE(folder_.Names().empty());
}

TEST_F(ExtractPayloadTest, ProtectedTargetsAreLeftAsTheyWere) {
  for (DWORD attribute : {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM}) {
    SCOPED_TRACE(attribute);
    const Bytes before = {'o', 'l', 'd'};
    // The round before left its attribute on the target, which could make the rewrite below fail.
    MakeWritable(Target());
    WriteFileBytes(Target(), before);
    SetFileAttributesW(Target().c_str(), attribute);
    // Read back from the system and not taken from the loop, as the file may report more than the
    // one attribute that was set.
    const DWORD attributes = GetFileAttributesW(Target().c_str());
    EXPECT_THROW(ExtractPayload(L"EXE", Target()), updater::EFCreateError);
    ExpectUntouched(before, attributes);
  }
}

TEST_F(ExtractPayloadTest, TargetHeldOpenByAnotherProgramIsLeftAsItWas) {
  const Bytes before = {'r', 'u', 'n', 'n', 'i', 'n', 'g'};
  WriteFileBytes(Target(), before);
  const DWORD attributes = GetFileAttributesW(Target().c_str());
  {
    // A share mode of 0 refuses every other open of the file while this handle lives, as a program
    // with exclusive use of it would.
    const updater::win::UniqueFile held(CreateFileW(Target().c_str(), GENERIC_READ, 0, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    try {
      ExtractPayload(L"EXE", Target());
      FAIL() << "no error";
    } catch (const updater::EFCreateError& error) {
      EXPECT_EQ(error.Message(), CreateErrorText(Target()));
    }
  }
  // Must come after the inner block has closed the handle, as reading the target would otherwise
  // be refused to this test as well.
  ExpectUntouched(before, attributes);
}

// The error has to be the decoder's EReadError, not a failure to create the file, and the old
// target must survive it.
TEST_F(ExtractPayloadTest, DamagedContainerLeavesTheTargetAndNoTemporaryFile) {
  const Bytes before = {'o', 'l', 'd'};
  WriteFileBytes(Target(), before);
  const DWORD attributes = GetFileAttributesW(Target().c_str());
  EXPECT_THROW(ExtractPayload(L"CORRUPT", Target()), updater::EReadError);
  ExpectUntouched(before, attributes);
}

TEST_F(ExtractPayloadTest, WriteFailureAtAnyBlockLeavesTheTargetAndNoTemporaryFile) {
  const Bytes before = {'o', 'l', 'd'};
  WriteFileBytes(Target(), before);
  const DWORD attributes = GetFileAttributesW(Target().c_str());

  // Count the writes of the large payload, then refuse each one in turn.
  std::size_t writes = 0;
  {
    // A trial decode into memory gives the number of writes, so the loop below refuses each one
    // from the first to the last and stays right if the payload changes size.
    updater::win::ResourceStream stream(GetModuleHandleW(nullptr), L"LARGE");
    updater::testing::RecordingSink sink;
    updater::DecodePayload(stream, sink);
    writes = sink.WriteSizes().size();
  }
  ASSERT_GE(writes, 4u) << "the payload must span several blocks";
  for (std::size_t failAt = 0; failAt < writes; ++failAt) {
    SCOPED_TRACE(failAt);
    // Stage is called directly because it accepts the decoding function, which lets the test make
    // a chosen write fail. No digest is given, so a digest mismatch cannot be the cause of the
    // error.
    EXPECT_THROW(updater::StagedPayload::Stage(GetModuleHandleW(nullptr), L"LARGE", Target(),
                                               std::nullopt, DecodeFailingAtWrite(failAt)),
                 updater::EWriteError);
    ExpectUntouched(before, attributes);
  }
}

TEST_F(ExtractPayloadTest, PayloadNotMatchingItsDigestIsRefused) {
  const Bytes decoded = DecodedResource(L"EXE");
  // The size is the true one, so a check of the size alone would let this payload through.
  const updater::PayloadDigest wrong{0x12345678, decoded.size()};
  EXPECT_THROW(updater::StagedPayload::Stage(GetModuleHandleW(nullptr), L"EXE", Target(), wrong,
                                             &updater::DecodeStream),
               updater::EReadError);
  // The target did not exist before, so the refused payload must leave neither it nor a staged
  // file.
  EXPECT_TRUE(folder_.Names().empty());
}

TEST_F(ExtractPayloadTest, LeftoversOfAnInterruptedRunAreRemoved) {
  // The first two names come from the updater's own functions, so the test follows any change in
  // how they are formed. The .bak file only resembles a backup and must outlive the extraction.
  WriteFileText(updater::StagedFileName(Target()), "half-written");
  WriteFileText(updater::BackupFileName(Target()), "old backup");
  WriteFileText(folder_.File(L"TORUMIKA.EXE.bak"), "the player's own file");
  ExtractPayload(L"EXE", Target());
  EXPECT_EQ(folder_.Names(), (std::vector<std::wstring>{L"TORUMIKA.EXE", L"TORUMIKA.EXE.bak"}));
}

}  // namespace
