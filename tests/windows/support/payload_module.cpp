#include "payload_module.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "content_digest.h"
#include "crc32.h"
#include "diff.h"
#include "game_identity.h"
#include "pack.h"
#include "patch_index.h"
#include "patch_set_diff.h"
#include "payload_checksum.h"
#include "text.h"

namespace testing_support {

namespace {

using updater::win::WideToUtf8;

Bytes AsBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

const Bytes& FileOf(const GameFiles& files, int row) {
  return row == 0 ? files.exe : files.dat;
}

const wchar_t* ResourceOf(int row) {
  return row == 0 ? game_identity::kExeResource : game_identity::kDatResource;
}

updater::PatchedFile IndexLine(const Bytes& next, int row,
                               const std::vector<std::wstring>& patches) {
  updater::PatchedFile line{.resourceName = WideToUtf8(ResourceOf(row)),
                            .newSize = next.size(),
                            .newDigest = updater::DigestOf(next)};
  for (const std::wstring& patch : patches)
    line.patches.push_back(WideToUtf8(patch));
  return line;
}

}  // namespace

Bytes PatchIndex(const GameFiles& next, const std::vector<std::wstring>& exePatches,
                 const std::vector<std::wstring>& datPatches) {
  return AsBytes(updater::FormatPatchIndex(
      {IndexLine(next.exe, 0, exePatches), IndexLine(next.dat, 1, datPatches)}));
}

Resources UpdaterResources(const GameFiles& next, const std::vector<GameFiles>& from,
                           bool wholeFiles, PatchForm form) {
  Resources resources;
  if (wholeFiles || from.empty()) {
    updater::PayloadChecksums checksums;
    for (int row = 0; row < 2; ++row) {
      const Bytes& file = FileOf(next, row);
      resources.emplace_back(ResourceOf(row), ybpack::Pack(file, ybpack::PackLevel::Fast));
      checksums.emplace_back(WideToUtf8(ResourceOf(row)),
                             updater::PayloadChecksum{updater::Crc32(file), file.size()});
    }
    resources.emplace_back(game_identity::kChecksumsResource,
                           AsBytes(updater::FormatPayloadChecksums(checksums)));
  }
  if (from.empty()) return resources;
  std::vector<std::wstring> patches[2];
  for (int row = 0; row < 2; ++row) {
    const Bytes& newFile = FileOf(next, row);
    // The files that differ from the new one, each with the first version
    // that holds it.
    std::vector<std::span<const std::uint8_t>> differing;
    std::vector<std::size_t> firstHolder;
    for (std::size_t version = 0; version < from.size(); ++version) {
      const Bytes& oldFile = FileOf(from[version], row);
      if (oldFile == newFile) continue;
      const bool seen = std::any_of(differing.begin(), differing.end(), [&](const auto& file) {
        return std::equal(file.begin(), file.end(), oldFile.begin(), oldFile.end());
      });
      if (seen && form == PatchForm::AsBuilt) continue;
      differing.emplace_back(oldFile);
      firstHolder.push_back(version + 1);
    }
    const std::wstring prefix = std::wstring(ResourceOf(row)) + game_identity::kPatchResourceInfix;
    if (form == PatchForm::AsBuilt && differing.size() > 1) {
      resources.emplace_back(prefix + L"SET", ybpack::MakePatchSet(differing, newFile, {}));
      patches[row].push_back(prefix + L"SET");
      continue;
    }
    for (std::size_t i = 0; i < differing.size(); ++i) {
      const std::wstring name = prefix + std::to_wstring(firstHolder[i]);
      resources.emplace_back(name, ybpack::MakePatch(differing[i], newFile, {}));
      patches[row].push_back(name);
    }
  }
  resources.emplace_back(game_identity::kPatchIndexResource,
                         PatchIndex(next, patches[0], patches[1]));
  return resources;
}

MadeModule::MadeModule(const Resources& resources) {
  // Any resource-only module built beside the tests will do: its own
  // resources are dropped.
  const std::wstring path = folder_.File(L"payloads.dll");
  if (!CopyFileW((ProgramFolder() / L"payloads_without_checksums.dll").c_str(), path.c_str(),
                 TRUE)) {
    throw std::runtime_error("cannot copy a resource-only module");
  }
  const HANDLE update = BeginUpdateResourceW(path.c_str(), TRUE);
  if (!update) throw std::runtime_error("cannot write the module's resources");
  for (const auto& [name, bytes] : resources) {
    // A resource of no bytes cannot be written: a name with no data is
    // taken as one to remove.
    if (bytes.empty() || !UpdateResourceW(update, MAKEINTRESOURCEW(10) /* RT_RCDATA */,
                                          name.c_str(), 0, const_cast<std::uint8_t*>(bytes.data()),
                                          static_cast<DWORD>(bytes.size()))) {
      EndUpdateResourceW(update, TRUE);
      throw std::runtime_error("cannot write resource " + WideToUtf8(name));
    }
  }
  if (!EndUpdateResourceW(update, FALSE)) throw std::runtime_error("cannot finish the module");
  module_ = UniqueModule(LoadLibraryExW(path.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  if (!module_) throw std::runtime_error("cannot load the module made");
}

}  // namespace testing_support
