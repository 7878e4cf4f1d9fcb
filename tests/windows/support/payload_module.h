// Payload modules made while a test runs, for updaters of any versions of
// the game files: the resources a build would embed (patches and their
// index made by the diff, whole files packed with their checksum record),
// written into a copy of a resource-only module built beside the tests and
// loaded as data, as UpdateGameFiles reads an updater's.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "game_folder.h"
#include "payload_fixture.h"
#include "test_files.h"

namespace testing_support {

// RCDATA resources by name.
using Resources = std::vector<std::pair<std::wstring, Bytes>>;

// How a patch updater carries each file's patches.
enum class PatchForm {
  Single,  // a patch from each version in which the file differs ("EXE_FROM_1", ...)
  // As the build makes them: one patch set ("EXE_FROM_SET") where the
  // versions hold two or more files that differ from the new one, else
  // one patch, from the first version that holds the file that differs.
  AsBuilt,
};

// The resources of an updater delivering `next`: for the versions of
// `from` (1, 2, ... in order) in which a file differs from `next`, patches
// of `form`, and the index ("PATCHES"); with `wholeFiles` (or without any
// `from`), both files packed whole with their checksum record. The patches
// are made by the diff, as the build makes them.
Resources UpdaterResources(const GameFiles& next, const std::vector<GameFiles>& from,
                           bool wholeFiles, PatchForm form = PatchForm::Single);

// The index of a patch updater delivering `next`, naming `patches` for
// each file in turn.
Bytes PatchIndex(const GameFiles& next, const std::vector<std::wstring>& exePatches,
                 const std::vector<std::wstring>& datPatches);

class MadeModule {
 public:
  explicit MadeModule(const Resources& resources);
  MadeModule(const MadeModule&) = delete;
  MadeModule& operator=(const MadeModule&) = delete;

  HMODULE Get() const { return module_.Get(); }

 private:
  TempFolder folder_;
  UniqueModule module_;  // after the folder: unloaded before it is removed
};

}  // namespace testing_support
