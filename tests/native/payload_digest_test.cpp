// CRC-32 and the digest record the build embeds beside the payloads.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "byte_sink.h"
#include "crc32.h"
#include "errors.h"
#include "payload_digest.h"
#include "sample_inputs.h"

namespace updater {
namespace {

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc32, MatchesTheStandardCheckValues) {
  EXPECT_EQ(Crc32(AsBytes("")), 0x00000000u);
  EXPECT_EQ(Crc32(AsBytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc32(AsBytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
}

TEST(Crc32, PiecesGiveTheSameAsTheWhole) {
  const auto data = testing::RandomBytes(100003, 5);
  const std::span<const std::uint8_t> all(data);
  std::uint32_t crc = 0;
  for (std::size_t at = 0; at < data.size(); at += 4099) {
    crc = Crc32(all.subspan(at, std::min<std::size_t>(4099, data.size() - at)), crc);
  }
  EXPECT_EQ(crc, Crc32(all));
}

TEST(PayloadDigests, RecordReadsBackAsWritten) {
  const PayloadDigests digests = {{"EXE", {0x0BADF00D, 1234567}}, {"DAT", {0xFFFFFFFF, 0}}};
  const std::string text = FormatPayloadDigests(digests);
  EXPECT_EQ(text, "EXE 0BADF00D 1234567\nDAT FFFFFFFF 0\n");
  EXPECT_EQ(ParsePayloadDigests(text), digests);
  EXPECT_EQ(FindDigest(digests, "DAT"), (PayloadDigest{0xFFFFFFFF, 0}));
  EXPECT_EQ(FindDigest(digests, "XYZ"), std::nullopt);
  EXPECT_TRUE(ParsePayloadDigests("").empty());
}

TEST(PayloadDigests, DamagedRecordIsAReadError) {
  for (const char* text :
       {"EXE", "EXE 0BADF00D", "EXE 0BADF00D 12", "EXE 0BADF00D 12x\n", "EXE XYZ 12\n",
        "EXE 1FFFFFFFF 12\n", " 0BADF00D 12\n", "EXE  12\n", "EXE 0BADF00D -1\n"}) {
    EXPECT_THROW(ParsePayloadDigests(text), EReadError) << text;
  }
}

TEST(PayloadDigests, DigestSinkTakesTheDigestOfWhatPasses) {
  VectorSink inner;
  DigestSink sink(inner);
  sink.WriteBuffer("12345", 5);
  sink.WriteBuffer("6789", 4);
  EXPECT_EQ(sink.Digest(), (PayloadDigest{0xCBF43926u, 9}));
  EXPECT_EQ(inner.Bytes().size(), 9u);

  DigestSink alone;
  alone.WriteBuffer("123456789", 9);
  EXPECT_EQ(alone.Digest(), (PayloadDigest{0xCBF43926u, 9}));
}

// How the packer checks a container: what decodes is compared with the
// input as it comes, and only all of it, unchanged, is a match.
TEST(ComparingSink, MatchesOnlyAllOfTheExpectedBytes) {
  const std::string_view expected = "0123456789";
  struct Case {
    const char* name;
    std::vector<std::string_view> writes;
    bool matched;
  } cases[] = {
      {"all of it in pieces", {"0123", "456", "789"}, true},
      {"nothing written", {}, false},
      {"one byte short", {"0123", "45678"}, false},
      {"one byte more", {"0123456789", "x"}, false},
      {"a byte differs in a later write", {"0123", "45x789"}, false},
      {"a differing write followed by the rest", {"x123", "456789"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComparingSink sink(AsBytes(expected));
    for (const std::string_view write : c.writes)
      sink.WriteBuffer(write.data(), write.size());
    EXPECT_EQ(sink.Matched(), c.matched);
  }
}

}  // namespace
}  // namespace updater
