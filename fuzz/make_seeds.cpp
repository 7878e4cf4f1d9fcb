// Writes the seed corpora of the fuzz targets: the decoder test vectors,
// containers packed from inputs of every kind, patches from the patch
// target's old file to new files of every kind, and patch sets from
// versions that are the start of that file.
//
//   make_seeds CORPUS-FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diff.h"
#include "pack.h"
#include "patch_fuzz_old_file.h"
#include "patch_set_diff.h"
#include "sample_inputs.h"
#include "token_stream_builder.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using updater::testing::TokenStreamBuilder;

namespace {

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds CORPUS-FOLDER\n");
    return 2;
  }
  const fs::path root = argv[1];
  for (const char* target : {"container", "equivalence", "roundtrip", "patch", "patch_set"})
    fs::create_directories(root / target);

  std::vector<Bytes> containers = {
      {0x59, 0x42, 0x83, 0x03, 0x06, 0,    0,    0,    0x09, 0,    0,
       0,    0,    0,    0,    0,    0x10, 0x61, 0x62, 0x63, 0x80, 0x23},
      TokenStreamBuilder::MakeContainer({0xE0, 0x07, '0', '1', '2', '3', '4', '5', '6', '7', '8',
                                         '9', 0x26, 0xC0, 0x0D, 0xFD, 0x21},
                                        271),
      TokenStreamBuilder::MakeContainer({0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 8),
      TokenStreamBuilder::MakeContainer({0x18, 0x61, 0x62, 0x63, 0x0A, 0x08}, 5),
      TokenStreamBuilder().Literals("ab").Near(2, 4).Literal('x').Far(1, 0xFF).Container(),
  };
  std::vector<Bytes> inputs = {updater::testing::EnglishText(3000),
                               updater::testing::RandomBytes(2000, 3),
                               updater::testing::MixedBytes(4000, 4),
                               Bytes(3000, 0),
                               {'a'},
                               {}};
  for (const Bytes& input : inputs) {
    containers.push_back(ybpack::Pack(input, ybpack::PackLevel::Fast));
    containers.push_back(ybpack::Pack(input, ybpack::PackLevel::Best));
  }
  // Outputs long enough for the decoder's fast loop to run with its tokens
  // unchecked (16 KiB in, 32 KiB before the end), from containers within
  // the fuzzers' 16 KiB inputs.
  for (const Bytes& input : {updater::testing::EnglishText(60000),
                             updater::testing::MixedBytes(30000, 5), Bytes(300000, 0)}) {
    containers.push_back(ybpack::Pack(input, ybpack::PackLevel::Best));
  }
  for (std::size_t i = 0; i < containers.size(); ++i) {
    for (const char* target : {"container", "equivalence"}) {
      Write(root / target / ("seed-" + std::to_string(i)), containers[i]);
    }
  }
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    Write(root / "roundtrip" / ("seed-" + std::to_string(i)), inputs[i]);
  }
  // Patches that copy, shift, change and add to the old file, one whole
  // new file, and one in segments of 4 KiB whose later segments copy new
  // text from the earlier ones.
  const Bytes& old = fuzz::PatchFuzzOldFile();
  Bytes shifted(old.begin() + 3000, old.end());
  shifted.insert(shifted.begin() + 5000, old.begin(), old.begin() + 2000);
  Bytes changed = old;
  for (std::size_t at = 100; at < changed.size(); at += 997)
    changed[at] ^= 0x10;
  Bytes extended = updater::testing::EnglishText(3000);
  extended.insert(extended.end(), old.begin(), old.begin() + 6000);
  const Bytes patchedTo[] = {
      old,     shifted,       changed, extended, updater::testing::RandomBytes(900, 2),
      Bytes(), Bytes(5000, 0)};
  for (std::size_t i = 0; i < std::size(patchedTo); ++i)
    Write(root / "patch" / ("seed-" + std::to_string(i)), ybpack::MakePatch(old, patchedTo[i], {}));
  Bytes repeated = updater::testing::EnglishText(5000);
  repeated.insert(repeated.end(), old.begin(), old.begin() + 4000);
  repeated.insert(repeated.end(), repeated.begin(), repeated.begin() + 5000);
  Write(root / "patch" / ("seed-" + std::to_string(std::size(patchedTo))),
        ybpack::MakePatch(old, repeated, {.partSize = 4096}));

  // Sets whose versions are the first 12000, 16000 and all 20000 bytes of
  // the old file (fuzz_patch_set applies each to as much of it), to new
  // files that add text, change bytes and add bytes unlike the old.
  const std::span<const std::uint8_t> whole = old;
  const std::vector<std::span<const std::uint8_t>> versions = {whole.first(12000),
                                                               whole.first(16000), whole};
  Bytes textAdded = changed;
  const Bytes text = updater::testing::EnglishText(3000);
  textAdded.insert(textAdded.begin() + 5000, text.begin(), text.end());
  const struct {
    std::size_t versions;
    Bytes newFile;
  } sets[] = {
      {3, textAdded}, {2, extended}, {1, shifted}, {3, updater::testing::RandomBytes(900, 2)}};
  for (std::size_t i = 0; i < std::size(sets); ++i) {
    Write(root / "patch_set" / ("seed-" + std::to_string(i)),
          ybpack::MakePatchSet(std::span(versions).first(sets[i].versions), sets[i].newFile, {}));
  }
  return 0;
}
