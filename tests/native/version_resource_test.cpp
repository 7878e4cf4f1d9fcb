// Reading a program's version from its resource directory: small PE images
// built here, with bytes that look like the version block's fixed part
// placed ahead of the real one, as a payload may hold them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "version_resource.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes.at(at) = static_cast<std::uint8_t>(value);
  bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, static_cast<std::uint16_t>(value));
  Put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// A VS_VERSIONINFO block whose fixed part gives these versions, each as
// (most significant 32 bits, least significant 32 bits).
Bytes VersionBlock(std::uint32_t fileMs, std::uint32_t fileLs, std::uint32_t productMs,
                   std::uint32_t productLs) {
  Bytes block(40 + 52);
  Put16(block, 0, static_cast<std::uint16_t>(block.size()));
  Put16(block, 2, 52);
  const std::u16string key = u"VS_VERSION_INFO";
  for (std::size_t i = 0; i < key.size(); ++i)
    Put16(block, 6 + 2 * i, key[i]);
  Put32(block, 40, 0xFEEF04BD);
  Put32(block, 44, 0x00010000);
  Put32(block, 48, fileMs);
  Put32(block, 52, fileLs);
  Put32(block, 56, productMs);
  Put32(block, 60, productLs);
  return block;
}

// Offsets of the image below: section data at 0x200 (.data) and 0x400
// (.rsrc, mapped at 0x2000).
constexpr std::size_t kPe = 0x40;
constexpr std::size_t kDataRaw = 0x200;
constexpr std::size_t kRsrcRaw = 0x400;
constexpr std::uint32_t kRsrcRva = 0x2000;

// A PE32 (or PE32+) image with a .data section that holds a decoy version
// block (version 9.9.9.9) and a .rsrc section whose resource directory
// leads to `resourceType` / 1 / 0x411 and `block`.
Bytes Image(bool pe32Plus, std::uint32_t resourceType, const Bytes& block) {
  Bytes image(kRsrcRaw + 0x58 + block.size());
  image[0] = 'M';
  image[1] = 'Z';
  Put32(image, 0x3C, kPe);
  Put32(image, kPe, 0x00004550);
  const std::size_t coff = kPe + 4;
  Put16(image, coff, pe32Plus ? 0x8664 : 0x14C);
  Put16(image, coff + 2, 2);  // sections
  const std::size_t optional = coff + 20;
  const std::size_t optionalSize = pe32Plus ? 240 : 224;
  Put16(image, coff + 16, static_cast<std::uint16_t>(optionalSize));
  Put16(image, optional, pe32Plus ? 0x20B : 0x10B);
  const std::size_t directories = optional + (pe32Plus ? 112 : 96);
  Put32(image, directories - 4, 16);
  Put32(image, directories + 8 * 2, kRsrcRva);  // the resource directory
  Put32(image, directories + 8 * 2 + 4, static_cast<std::uint32_t>(image.size() - kRsrcRaw));

  const std::size_t sections = optional + optionalSize;
  const struct {
    const char* name;
    std::uint32_t rva, rawSize, rawOffset;
  } table[] = {{".data", 0x1000, 0x200, kDataRaw},
               {".rsrc", kRsrcRva, static_cast<std::uint32_t>(image.size() - kRsrcRaw), kRsrcRaw}};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t header = sections + 40 * i;
    for (std::size_t c = 0; table[i].name[c]; ++c)
      image[header + c] = static_cast<std::uint8_t>(table[i].name[c]);
    Put32(image, header + 8, table[i].rawSize);
    Put32(image, header + 12, table[i].rva);
    Put32(image, header + 16, table[i].rawSize);
    Put32(image, header + 20, table[i].rawOffset);
  }

  const Bytes decoy = VersionBlock(0x00090009, 0x00090009, 0x00090009, 0x00090009);
  std::copy(decoy.begin(), decoy.end(), image.begin() + kDataRaw + 0x10);

  // Type, name and language directories, one entry each, then the data entry.
  const std::size_t r = kRsrcRaw;
  Put16(image, r + 14, 1);
  Put32(image, r + 16, resourceType);
  Put32(image, r + 20, 0x80000000u | 0x18);
  Put16(image, r + 0x18 + 14, 1);
  Put32(image, r + 0x18 + 16, 1);
  Put32(image, r + 0x18 + 20, 0x80000000u | 0x30);
  Put16(image, r + 0x30 + 14, 1);
  Put32(image, r + 0x30 + 16, 0x411);
  Put32(image, r + 0x30 + 20, 0x48);
  Put32(image, r + 0x48, kRsrcRva + 0x58);
  Put32(image, r + 0x48 + 4, static_cast<std::uint32_t>(block.size()));
  std::copy(block.begin(), block.end(), image.begin() + r + 0x58);
  return image;
}

const Bytes kVersion12 = VersionBlock(0x00010002, 0x00030004, 0x00050006, 0x00070008);
constexpr std::uint32_t kRtVersion = 16;

TEST(VersionResource, ReadsTheResourceNotTheFirstLookalike) {
  for (const bool pe32Plus : {false, true}) {
    SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
    const pe::FileVersions versions =
        pe::ReadVersionResource(Image(pe32Plus, kRtVersion, kVersion12));
    EXPECT_EQ(pe::FormatVersion(versions.file), "1.2.3.4");
    EXPECT_EQ(pe::FormatVersion(versions.product), "5.6.7.8");
  }
  EXPECT_EQ(pe::FormatVersion({65535, 0, 10, 200}), "65535.0.10.200");
}

TEST(VersionResource, DamagedOrMissingIsAFormatError) {
  Bytes noMz = Image(false, kRtVersion, kVersion12);
  noMz[0] = 'X';
  Bytes cutShort = Image(false, kRtVersion, kVersion12);
  cutShort.resize(cutShort.size() - 20);
  Bytes noFixedPart = kVersion12;
  Put32(noFixedPart, 40, 0);
  Bytes otherKey = kVersion12;
  otherKey[6] = 'X';
  Bytes peHeaderPastTheEnd = Image(false, kRtVersion, kVersion12);
  Put32(peHeaderPastTheEnd, 0x3C, 0xFFFFFFF0u);
  const struct {
    const char* name;
    Bytes image;
  } cases[] = {
      {"empty", {}},
      {"no MZ", noMz},
      {"PE header offset past the end", peHeaderPastTheEnd},
      {"cut short in the version block", cutShort},
      {"icons only, no version resource", Image(false, 3, kVersion12)},
      {"no fixed file information", Image(false, kRtVersion, noFixedPart)},
      {"a block that is not VS_VERSION_INFO", Image(false, kRtVersion, otherKey)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(pe::ReadVersionResource(c.image), pe::FormatError);
  }
}

}  // namespace
