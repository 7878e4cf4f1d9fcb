/*
 * Follows the offsets a PE image stores, from its DOS header through the section table and the
 * resource tree to the version block. Reads of the image go through Bytes, which checks them
 * against the end of its span, so a wrong offset ends in a FormatError. Image is built first and
 * settles where the tables lie; ReadVersionResource then walks the tree with FindEntry and has
 * Image turn addresses into file offsets. The bytes are viewed, not copied, so they must stay in
 * place during the call.
 */
#include "version_resource.h"

#include <optional>

namespace pe {

namespace {

constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;
constexpr std::u16string_view kVersionInfoKey = u"VS_VERSION_INFO";

// Little-endian reads that raise FormatError instead of reading past the image.
class Bytes {
 public:
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint16_t U16(std::size_t offset) const {
    const auto b = At(offset, 2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
  }
  std::uint32_t U32(std::size_t offset) const {
    const auto b = At(offset, 4);
    return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
           std::uint32_t{b[3]} << 24;
  }
  // The size is compared with what is left after the offset, because offset + size could wrap
  // around and pass. Of 100 bytes, offset 98 with size 4 fails, since 4 > 2.
  std::span<const std::uint8_t> At(std::size_t offset, std::size_t size) const {
    if (offset > bytes_.size() || size > bytes_.size() - offset) {
      throw FormatError("damaged: a header or resource reaches past the end of the file");
    }
    return bytes_.subspan(offset, size);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

class Image {
 public:
  explicit Image(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    // The DOS header takes 0x40 bytes and ends with the offset of the PE signature, at 0x3C. An
    // empty file is refused here too.
    if (bytes.size() < 0x40 || bytes_.U16(0) != 0x5A4D) throw FormatError("not a PE file (no MZ)");
    const std::uint32_t pe = bytes_.U32(0x3C);
    if (bytes_.U32(pe) != 0x00004550) throw FormatError("not a PE file (no PE signature)");
    const std::size_t coff = pe + 4;
    sectionCount_ = bytes_.U16(coff + 2);
    optionalHeader_ = coff + 20;
    // The section table follows the optional header, whose stated size is used because it varies
    // between images.
    sectionTable_ = optionalHeader_ + bytes_.U16(coff + 16);
    const std::uint16_t magic = bytes_.U16(optionalHeader_);
    if (magic != 0x10B && magic != 0x20B)
      throw FormatError("not a PE file (unknown optional header)");
    // PE32 and PE32+ differ in where the data directories start.
    const std::size_t directoryCountAt = optionalHeader_ + (magic == 0x10B ? 92 : 108);
    directoryCount_ = bytes_.U32(directoryCountAt);
    directories_ = directoryCountAt + 4;
  }

  // The file offset of the resource directory's root, if there is one.
  std::optional<std::size_t> ResourceRoot() const {
    // An image may state fewer directories than usual, so the count is checked before the 8-byte
    // entry is read.
    if (directoryCount_ <= kResourceDirectoryIndex) return std::nullopt;
    const std::uint32_t rva = bytes_.U32(directories_ + 8 * kResourceDirectoryIndex);
    if (rva == 0) return std::nullopt;
    return FileOffset(rva);
  }

  // Where the byte at `rva` lies in the file.
  std::size_t FileOffset(std::uint32_t rva) const {
    for (std::uint16_t i = 0; i < sectionCount_; ++i) {
      const std::size_t header = sectionTable_ + 40 * std::size_t{i};
      const std::uint32_t virtualAddress = bytes_.U32(header + 12);
      const std::uint32_t rawSize = bytes_.U32(header + 16);
      const std::uint32_t rawOffset = bytes_.U32(header + 20);
      // The first test keeps the subtraction from wrapping. With a section at address 0x5000, raw
      // size 0x200 and raw offset 0x3000, address 0x5010 gives 0x3010, while 0x5200 is already
      // outside it.
      if (rva >= virtualAddress && rva - virtualAddress < rawSize) {
        return std::size_t{rawOffset} + (rva - virtualAddress);
      }
    }
    throw FormatError("damaged: an address lies in no section's data");
  }

  const Bytes& Data() const { return bytes_; }

 private:
  Bytes bytes_;
  std::uint16_t sectionCount_ = 0;
  std::size_t optionalHeader_ = 0;
  std::size_t sectionTable_ = 0;
  std::uint32_t directoryCount_ = 0;
  std::size_t directories_ = 0;
};

// An entry of a resource directory: its id (or name), where it leads.
struct DirectoryEntry {
  std::uint32_t name;
  std::uint32_t target;  // offset from the resource root; kSubdirectoryFlag marks a directory
};

// The entry of the directory at `directory` (an offset from the resource
// root) with the id `id`, or its first entry when `id` is not given.
std::optional<DirectoryEntry> FindEntry(const Bytes& data, std::size_t root, std::size_t directory,
                                        std::optional<std::uint32_t> id) {
  const std::size_t at = root + directory;
  // The 16-byte directory header ends with two counts, of entries with names and entries with ids.
  // Both kinds take 8 bytes and stand in one row.
  const std::size_t count = std::size_t{data.U16(at + 12)} + data.U16(at + 14);
  for (std::size_t i = 0; i < count; ++i) {
    const DirectoryEntry entry{data.U32(at + 16 + 8 * i), data.U32(at + 20 + 8 * i)};
    // A named entry has the top bit of this field set, so it cannot equal a small id such as
    // kRtVersion.
    if (!id || entry.name == *id) return entry;
  }
  return std::nullopt;
}

// A target of 0x80000018 gives 0x18, which again counts from the resource root, not from the
// directory that holds the entry.
std::size_t Subdirectory(const DirectoryEntry& entry) {
  if (!(entry.target & kSubdirectoryFlag)) throw FormatError("damaged resource directory");
  return entry.target & ~kSubdirectoryFlag;
}

// 0x00010002 and 0x00030004 give {1, 2, 3, 4}.
VersionNumbers Numbers(std::uint32_t mostSignificant, std::uint32_t leastSignificant) {
  return {static_cast<std::uint16_t>(mostSignificant >> 16),
          static_cast<std::uint16_t>(mostSignificant),
          static_cast<std::uint16_t>(leastSignificant >> 16),
          static_cast<std::uint16_t>(leastSignificant)};
}

}  // namespace

FileVersions ReadVersionResource(std::span<const std::uint8_t> bytes) {
  const Image image(bytes);
  const Bytes& data = image.Data();
  const std::optional<std::size_t> root = image.ResourceRoot();
  if (!root) throw FormatError("has no resources");
  // Type, then name, then language.
  const auto type = FindEntry(data, *root, 0, kRtVersion);
  if (!type) throw FormatError("has no version resource");
  const auto name = FindEntry(data, *root, Subdirectory(*type), std::nullopt);
  const auto language =
      name ? FindEntry(data, *root, Subdirectory(*name), std::nullopt) : std::nullopt;
  // The third level must lead to data, so here the flag is an error. A missing name ends here as
  // well, as language is then empty.
  if (!language || (language->target & kSubdirectoryFlag)) {
    throw FormatError("damaged version resource entry");
  }
  const std::size_t dataEntry = *root + language->target;
  // Unlike the offsets inside the tree, the data entry gives the block as an address in the loaded
  // image.
  const std::size_t block = image.FileOffset(data.U32(dataEntry));
  const std::uint32_t blockSize = data.U32(dataEntry + 4);

  // VS_VERSIONINFO: length, value length, type, the key, padding to four
  // bytes, then its value: VS_FIXEDFILEINFO.
  const Bytes version(data.At(block, blockSize));
  // The key starts after three 16-bit fields. The loop takes one step more than the key has
  // characters, to check its closing zero.
  for (std::size_t i = 0; i <= kVersionInfoKey.size(); ++i) {
    const char16_t expected = i < kVersionInfoKey.size() ? kVersionInfoKey[i] : u'\0';
    if (version.U16(6 + 2 * i) != expected) throw FormatError("damaged version resource");
  }
  // With 15 characters and the zero, the key ends at 6 + 2 * 16 = 38, which is rounded up to 40.
  const std::size_t fixed = (6 + 2 * (kVersionInfoKey.size() + 1) + 3) / 4 * 4;
  if (version.U16(2) < 52 || version.U32(fixed) != kFixedFileInfoSignature) {
    throw FormatError("the version resource has no fixed file information");
  }
  return {Numbers(version.U32(fixed + 8), version.U32(fixed + 12)),
          Numbers(version.U32(fixed + 16), version.U32(fixed + 20))};
}

std::string FormatVersion(const VersionNumbers& version) {
  return std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
         std::to_string(version[2]) + "." + std::to_string(version[3]);
}

}  // namespace pe
