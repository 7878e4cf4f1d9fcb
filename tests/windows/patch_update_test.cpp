// A patch updater's update of both game files: each file is told by its
// size and digest, rebuilt from its patch, left alone when new already, or
// written whole where the updater carries the whole files; a file of no
// known version fails the update with nothing changed. Files of 0 bytes
// are versions like any other. The updaters are made here, from versions
// of the game files, as a build makes them (payload_module.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "error_texts.h"
#include "errors.h"
#include "expected_names.h"
#include "file_call_log.h"
#include "game_folder.h"
#include "held_files.h"
#include "patch_format.h"
#include "patch_set.h"
#include "payload_fixture.h"
#include "payload_module.h"
#include "staged_payload.h"
#include "text.h"
#include "update_sequence.h"

namespace {

using namespace testing_support;

Bytes ResourceBytes(HMODULE module, const wchar_t* name) {
  const auto bytes = updater::win::LoadRcdata(module, name);
  return {bytes.begin(), bytes.end()};
}

// The shared content that the set resource `name` of `module` decodes.
std::uint64_t SharedSize(HMODULE module, const wchar_t* name) {
  return updater::ReadPatchSet(updater::win::LoadRcdata(module, name)).sharedSize;
}

ULONGLONG LastWritten(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
}

Bytes Concat(Bytes first, const Bytes& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

Bytes Changed(Bytes bytes) {
  if (!bytes.empty()) bytes[bytes.size() / 2] ^= 0x5A;
  return bytes;
}

// Changed elsewhere than Changed changes it: of none of the versions.
Bytes ChangedAtItsStart(Bytes bytes) {
  bytes.at(0) ^= 0x5A;
  return bytes;
}

// What an updater is made from: the version it delivers, the older ones
// it has patches from, whether it carries the whole files too, and how it
// carries the patches.
struct UpdaterOf {
  const GameFiles* next;
  std::vector<const GameFiles*> from;
  bool wholeFiles = false;
  PatchForm form = PatchForm::Single;
};

constexpr PatchForm kSets = PatchForm::AsBuilt;

class PatchSequenceTest : public ::testing::Test {
 protected:
  std::wstring Exe() const { return folder_.Exe(); }
  std::wstring Dat() const { return folder_.Dat(); }

  // The updater made from those versions (once per test).
  HMODULE Module(const UpdaterOf& updater) {
    const auto key = std::tuple(updater.next, updater.from, updater.wholeFiles, updater.form);
    if (const auto found = modules_.find(key); found != modules_.end()) return found->second;
    std::vector<GameFiles> from;
    for (const GameFiles* version : updater.from)
      from.push_back(*version);
    return modules_[key] =
               Made(UpdaterResources(*updater.next, from, updater.wholeFiles, updater.form));
  }
  HMODULE Made(const Resources& resources) {
    made_.push_back(std::make_unique<MadeModule>(resources));
    return made_.back()->Get();
  }

  // The update from `module`: the error's text, or nothing.
  std::string Update(HMODULE module, const updater::UpdateProgress& progress = {}) {
    try {
      updater::UpdateGameFiles(folder_.WithSeparator(), module, progress);
      return {};
    } catch (const updater::Exception& error) {
      return std::string(error.Message());
    }
  }
  std::string Unknown(const std::wstring& path) const {
    return error_texts::UnknownVersion(updater::win::WideToUtf8(path));
  }

  // The build's patch updater (from `built_`'s versions: OLD_EXE and
  // OLD_DAT, of the new files' sizes).
  const UniqueModule built_ = LoadPayloadModule(L"payloads_patch");
  // The versions: 1.2 is delivered. 1.0's files are of other sizes than
  // 1.2's, 1.1's of the same as 1.0's; 0.9's of 1.2's sizes. Then versions
  // with files of 0 bytes.
  const GameFiles v12_ = {DecodedResource(L"EXE"), DecodedResource(L"DAT")};
  const GameFiles v09_ = {ResourceBytes(built_.Get(), L"OLD_EXE"),
                          ResourceBytes(built_.Get(), L"OLD_DAT")};
  const GameFiles v10_ = {Bytes(v09_.exe.begin(), v09_.exe.end() - 1000),
                          Concat(v09_.dat, Bytes(500, 'x'))};
  const GameFiles v11_ = {Changed(v10_.exe), Changed(v10_.dat)};
  const GameFiles empty_ = {{}, {}};
  const GameFiles emptyDat_ = {v12_.exe, {}};
  const Bytes foreign_ = {'n', 'o', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n'};
  GameFolder folder_;
  std::vector<std::unique_ptr<MadeModule>> made_;
  std::map<std::tuple<const GameFiles*, std::vector<const GameFiles*>, bool, PatchForm>, HMODULE>
      modules_;
};

// How one installed game's update ends.
struct Installed {
  const char* name;
  UpdaterOf updater;
  const Bytes* exe;  // null: missing
  const Bytes* dat;
  const GameFiles* expected;  // null: refused
  std::wstring refusedFile;   // the file the refusal names
};

TEST_F(PatchSequenceTest, EachFileIsRebuiltLeftAloneTakenWholeOrRefused) {
  const UpdaterOf patches = {&v12_, {&v10_}};
  const UpdaterOf patchesAndWhole = {&v12_, {&v10_}, true};
  const UpdaterOf twoOfTheSameSizes = {&v12_, {&v10_, &v11_}};
  const UpdaterOf ofTheNewSizes = {&v12_, {&v09_}};
  const Bytes ofTheOldSize = Changed(v10_.exe), ofTheNewSize = Changed(v12_.exe);
  // Sets for both files: of versions of other sizes than the new files',
  // of the same sizes as another, and of the new sizes. And a set for the
  // executable beside a single patch for the data file, which only 1.0's
  // differs in.
  const UpdaterOf aSet = {&v12_, {&v10_, &v11_, &v09_}, false, kSets};
  const Bytes ofTheSetsSize = ChangedAtItsStart(v10_.exe);
  const UpdaterOf aSetAndWhole = {&v12_, {&v10_, &v11_, &v09_}, true, kSets};
  const GameFiles v11WithTheNewData = {v11_.exe, v12_.dat};
  const UpdaterOf aSetAndAPatch = {&v12_, {&v10_, &v11WithTheNewData}, false, kSets};
  const Installed cases[] = {
      {"both old", patches, &v10_.exe, &v10_.dat, &v12_},
      {"both old, of the new files' sizes", ofTheNewSizes, &v09_.exe, &v09_.dat, &v12_},
      {"the executable new already", patches, &v12_.exe, &v10_.dat, &v12_},
      {"the executable new already, the whole files carried too", patchesAndWhole, &v12_.exe,
       &v10_.dat, &v12_},
      {"both new already", patches, &v12_.exe, &v12_.dat, &v12_},
      {"an executable of no known version", patches, &foreign_, &v10_.dat, nullptr, Exe()},
      {"the same, taken whole", patchesAndWhole, &foreign_, &v10_.dat, &v12_},
      {"the data file missing", patches, &v10_.exe, nullptr, nullptr, Dat()},
      {"the same, taken whole", patchesAndWhole, &v10_.exe, nullptr, &v12_},
      {"an executable of 1.0's size, changed", patches, &ofTheOldSize, &v10_.dat, nullptr, Exe()},
      {"the same, taken whole", patchesAndWhole, &ofTheOldSize, &v10_.dat, &v12_},
      {"an executable of the new size, changed, taken whole", patchesAndWhole, &ofTheNewSize,
       &v10_.dat, &v12_},
      {"1.1, of the same sizes as 1.0", twoOfTheSameSizes, &v11_.exe, &v11_.dat, &v12_},
      {"1.0, of the same sizes as 1.1", twoOfTheSameSizes, &v10_.exe, &v10_.dat, &v12_},
      {"1.1 without a patch from it", patches, &v11_.exe, &v11_.dat, nullptr, Exe()},
      {"0.9's executable changed, of the new size", ofTheNewSizes, &ofTheNewSize, &v09_.dat,
       nullptr, Exe()},
      {"a set: 1.0, told by its sizes", aSet, &v10_.exe, &v10_.dat, &v12_},
      {"a set: 1.1, of the same sizes as 1.0", aSet, &v11_.exe, &v11_.dat, &v12_},
      {"a set: 0.9, of the new files' sizes", aSet, &v09_.exe, &v09_.dat, &v12_},
      {"a set: 1.0's executable, 0.9's data file", aSet, &v10_.exe, &v09_.dat, &v12_},
      {"a set: an executable of 1.0's size, changed", aSet, &ofTheSetsSize, &v10_.dat, nullptr,
       Exe()},
      {"the same, taken whole", aSetAndWhole, &ofTheSetsSize, &v10_.dat, &v12_},
      {"a set and a patch: the executable from the set", aSetAndAPatch, &v11_.exe, &v10_.dat,
       &v12_},
      {"a set and a patch: the executable from the set, the data file new already", aSetAndAPatch,
       &v10_.exe, &v12_.dat, &v12_},
  };
  ASSERT_TRUE(updater::win::HasRcdata(Module(aSetAndAPatch), L"EXE_FROM_SET"));
  ASSERT_TRUE(updater::win::HasRcdata(Module(aSetAndAPatch), L"DAT_FROM_1"));
  for (const Installed& c : cases) {
    SCOPED_TRACE(c.name);
    const HMODULE module = Module(c.updater);
    folder_.Put(c.exe, c.dat);
    const ULONGLONG exeWritten = LastWritten(Exe()), datWritten = LastWritten(Dat());
    const std::vector<std::wstring> before = folder_.Names();
    if (!c.expected) {
      EXPECT_EQ(Update(module), Unknown(c.refusedFile));
      if (c.exe) EXPECT_EQ(ReadFileBytes(Exe()), *c.exe);
      if (c.dat) EXPECT_EQ(ReadFileBytes(Dat()), *c.dat);
      EXPECT_EQ(folder_.Names(), before) << "something left behind or made";
      continue;
    }
    EXPECT_EQ(Update(module), "");
    folder_.ExpectOnly(*c.expected);
    if (c.exe && *c.exe == c.expected->exe) {
      EXPECT_EQ(LastWritten(Exe()), exeWritten) << "the executable, new already, was rewritten";
    }
    if (c.dat && *c.dat == c.expected->dat) {
      EXPECT_EQ(LastWritten(Dat()), datWritten) << "the data file, new already, was rewritten";
    }
  }
}

// A file of 0 bytes is a version like any other: an old version, a new
// one, one found new already.
TEST_F(PatchSequenceTest, FilesOfNoBytesAreVersionsLikeAnyOther) {
  const Installed cases[] = {
      {"an old version of 0 bytes each",
       {&v12_, {&v10_, &empty_}},
       &empty_.exe,
       &empty_.dat,
       &v12_},
      {"an old version of 0 bytes each, in a set",
       {&v12_, {&v10_, &empty_}, false, kSets},
       &empty_.exe,
       &empty_.dat,
       &v12_},
      {"a new data file of 0 bytes, from 1.0",
       {&emptyDat_, {&v10_}},
       &v10_.exe,
       &v10_.dat,
       &emptyDat_},
      {"a data file of 0 bytes, new already",
       {&emptyDat_, {&v10_}},
       &v10_.exe,
       &emptyDat_.dat,
       &emptyDat_},
      {"a new data file of 0 bytes, taken whole",
       {&emptyDat_, {&v10_}, true},
       &foreign_,
       &foreign_,
       &emptyDat_},
      {"a new data file of 0 bytes from a whole-file updater",
       {&emptyDat_, {}},
       &foreign_,
       &foreign_,
       &emptyDat_},
      {"a data file of 0 bytes of no known version",
       {&v12_, {&v10_}},
       &v10_.exe,
       &empty_.dat,
       nullptr,
       Dat()},
  };
  for (const Installed& c : cases) {
    SCOPED_TRACE(c.name);
    const HMODULE module = Module(c.updater);
    folder_.Put(c.exe, c.dat);
    const ULONGLONG datWritten = LastWritten(Dat());
    if (!c.expected) {
      EXPECT_EQ(Update(module), Unknown(c.refusedFile));
      EXPECT_EQ(ReadFileBytes(Dat()), *c.dat);
      continue;
    }
    EXPECT_EQ(Update(module), "");
    folder_.ExpectOnly(*c.expected);
    if (*c.dat == c.expected->dat) {
      EXPECT_EQ(LastWritten(Dat()), datWritten) << "the data file, new already, was rewritten";
    }
  }
}

// The progress counts the old files read to tell their versions and the
// new files written; it only ever grows toward the end, also where a file
// turns out of no known version as it is rebuilt and is written whole
// (what was written in vain then counts too).
TEST_F(PatchSequenceTest, ProgressCountsWhatIsReadAndWrittenAndNeverGoesBack) {
  const Bytes ofTheOldSize = Changed(v10_.exe);
  // Versions whose files are written in many blocks; an old one changed
  // near its end, which is found only once all of it is staged.
  const Bytes large = DecodedResource(L"LARGE");
  const Bytes largeOld(large.begin() + 1000, large.end());
  Bytes changedNearItsEnd = largeOld;
  changedNearItsEnd[changedNearItsEnd.size() - 100] ^= 0x5A;
  const GameFiles largeExe12 = {large, v12_.dat}, largeExe10 = {largeOld, v10_.dat};
  const GameFiles largeDat12 = {v12_.exe, large}, largeDat10 = {v10_.exe, largeOld};
  const std::uint64_t largeTotal =
      largeOld.size() + v10_.dat.size() + large.size() + v12_.dat.size();
  const std::uint64_t newFiles = v12_.exe.size() + v12_.dat.size();
  // Sets: of two versions of the same sizes (each told by its digest
  // first); and of the large executable's old version beside one of
  // another size (told by its size alone).
  const UpdaterOf sets = {&v12_, {&v10_, &v11_}, true, kSets};
  const Bytes ofTheSetsSize = ChangedAtItsStart(v10_.exe);
  const std::uint64_t shared =
      SharedSize(Module(sets), L"EXE_FROM_SET") + SharedSize(Module(sets), L"DAT_FROM_SET");
  const GameFiles largeExe10b = {Bytes(largeOld.begin() + 500, largeOld.end()), v11_.dat};
  const UpdaterOf largeSets = {&largeExe12, {&largeExe10, &largeExe10b}, true, kSets};
  const std::uint64_t largeShared = SharedSize(Module(largeSets), L"EXE_FROM_SET") +
                                    SharedSize(Module(largeSets), L"DAT_FROM_SET");
  // A set version one byte from the new one keeps its own patch: its
  // update decodes, and counts, no shared content, though the versions that
  // lack the executable's first bytes share them.
  const GameFiles nearlyNew = {Changed(large), Changed(v12_.dat)};
  const UpdaterOf setWithANearVersion = {
      &largeExe12, {&largeExe10, &largeExe10b, &nearlyNew}, false, kSets};
  const updater::PatchSet exeSet =
      updater::ReadPatchSet(updater::win::LoadRcdata(Module(setWithANearVersion), L"EXE_FROM_SET"));
  ASSERT_GT(exeSet.sharedSize, 0u);
  ASSERT_EQ(exeSet.versions.size(), 3u);
  ASSERT_TRUE(exeSet.versions[0].usesShared);
  ASSERT_FALSE(exeSet.versions[2].usesShared);
  const updater::PatchSet datSet =
      updater::ReadPatchSet(updater::win::LoadRcdata(Module(setWithANearVersion), L"DAT_FROM_SET"));
  ASSERT_EQ(datSet.versions.size(), 3u);
  const std::uint64_t nearlyNewsShared = datSet.versions[2].usesShared ? datSet.sharedSize : 0;
  const struct {
    const char* name;
    UpdaterOf updater;
    const Bytes& exe;
    const Bytes& dat;
    std::uint64_t plannedTotal;
    // None: as much as the decoder writes before the changed old bytes
    // derail it or its result's digest refuses them, which depends on the
    // patch's instructions.
    std::optional<std::uint64_t> stagedInVain = 0;
    bool foundLast = false;  // nothing else left to do: the bar stays full
  } cases[] = {
      {"both old",
       {&v12_, {&v10_}},
       v10_.exe,
       v10_.dat,
       v10_.exe.size() + v10_.dat.size() + newFiles},
      {"the executable new already",
       {&v12_, {&v10_}},
       v12_.exe,
       v10_.dat,
       v12_.exe.size() + v10_.dat.size() + newFiles},
      {"the executable of no known version, taken whole",
       {&v12_, {&v10_}, true},
       foreign_,
       v10_.dat,
       v10_.dat.size() + newFiles},
      {"the executable of 1.0's size, changed, taken whole",
       {&v12_, {&v10_}, true},
       ofTheOldSize,
       v10_.dat,
       v10_.exe.size() + v10_.dat.size() + newFiles,
       std::nullopt},
      {"the executable of 1.0's size, changed near its end, taken whole",
       {&largeExe12, {&largeExe10}, true},
       changedNearItsEnd,
       v10_.dat,
       largeTotal,
       large.size()},
      {"the same for the data file, staged last",
       {&largeDat12, {&largeDat10}, true},
       v10_.exe,
       changedNearItsEnd,
       largeTotal - v10_.dat.size() + v10_.exe.size() - v12_.dat.size() + v12_.exe.size(),
       large.size(),
       true},
      {"both old, from sets: their shared contents too", sets, v10_.exe, v10_.dat,
       v10_.exe.size() + v10_.dat.size() + newFiles + shared},
      {"the executable of a set version's size, changed, taken whole: its shared content not "
       "decoded",
       sets, ofTheSetsSize, v10_.dat, v10_.exe.size() + v10_.dat.size() + newFiles + shared},
      {"the executable of a set version's size, changed near its end, taken whole", largeSets,
       changedNearItsEnd, v10_.dat, largeTotal + largeShared, large.size()},
      {"a set version that keeps its own patch: no shared content", setWithANearVersion,
       nearlyNew.exe, nearlyNew.dat,
       nearlyNew.exe.size() + nearlyNew.dat.size() + large.size() + v12_.dat.size() +
           nearlyNewsShared},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HMODULE module = Module(c.updater);
    folder_.Put(&c.exe, &c.dat);
    struct Report {
      std::uint64_t done, total;
    };
    std::vector<Report> reports;
    EXPECT_EQ(Update(module,
                     [&](std::uint64_t done, std::uint64_t total) {
                       reports.push_back({done, total});
                     }),
              "");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().total, c.plannedTotal);
    if (!c.stagedInVain) {
      EXPECT_GE(reports.back().total, c.plannedTotal);
    } else if (*c.stagedInVain == 0 || c.foundLast) {
      EXPECT_EQ(reports.back().total, c.plannedTotal + *c.stagedInVain);
    } else {
      // The share shown when the file was found of no known version stays,
      // and what is left, and the file again, fill the rest of the bar.
      EXPECT_GT(reports.back().total, c.plannedTotal + *c.stagedInVain);
    }
    for (std::size_t i = 1; i < reports.size(); ++i) {
      SCOPED_TRACE(i);
      const Report& before = reports[i - 1];
      const Report& now = reports[i];
      EXPECT_LE(now.done, now.total);
      // done / total never smaller than before (in 128 bits: the products
      // may pass 2^64).
      EXPECT_GE(static_cast<long double>(now.done) * before.total,
                static_cast<long double>(before.done) * now.total);
    }
    EXPECT_EQ(reports.back().done, reports.back().total) << "not full at the end";
  }
}

// Each old game file is opened once in an update, whatever it finds: the
// one handle that holds it from its first look until it is replaced.
TEST_F(PatchSequenceTest, EachOldFileIsOpenedOnce) {
  const Bytes ofTheOldSize = Changed(v10_.exe);
  const struct {
    const char* name;
    UpdaterOf updater;
    const Bytes& exe;
  } cases[] = {
      {"both old: each told by its size, its digest taken beside", {&v12_, {&v10_}}, v10_.exe},
      {"the executable new already: its digest first", {&v12_, {&v10_}}, v12_.exe},
      {"the executable of 1.0's size, changed, taken whole", {&v12_, {&v10_}, true}, ofTheOldSize},
      {"a whole-file updater", {&v12_, {}}, foreign_},
      {"both old, from sets: each told by its size, its digest taken beside",
       {&v12_, {&v10_, &v09_}, false, kSets},
       v10_.exe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HMODULE module = Module(c.updater);
    folder_.Put(&c.exe, &v10_.dat);
    const FileCallLog calls;
    EXPECT_EQ(Update(module), "");
    for (const wchar_t* file : {expected::kExeFile, expected::kDatFile}) {
      EXPECT_EQ(calls.Count("CreateFileW", std::wstring(L"\\") + file, OPEN_EXISTING), 1)
          << updater::win::WideToUtf8(file);
    }
  }
  folder_.ExpectOnly(v12_);
}

// A patch or set whose header says it makes another new version than the
// index records (a damaged or mixed-up updater) is refused before anything
// is staged: the decoder would check what it makes against the patch alone.
TEST_F(PatchSequenceTest, PatchNotMakingTheIndexsNewVersionIsRefusedBeforeAnythingIsStaged) {
  const GameFiles other = {Changed(v12_.exe), v12_.dat};
  const struct {
    const char* name;
    std::vector<GameFiles> from;
    PatchForm form;
    std::wstring exePatch, datPatch;
  } cases[] = {
      {"single patches", {v10_}, PatchForm::Single, L"EXE_FROM_1", L"DAT_FROM_1"},
      {"sets", {v10_, v11_}, kSets, L"EXE_FROM_SET", L"DAT_FROM_SET"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Resources resources = UpdaterResources(other, c.from, false, c.form);
    for (auto& [name, bytes] : resources) {
      if (name == L"PATCHES") bytes = PatchIndex(v12_, {c.exePatch}, {c.datPatch});
    }
    const HMODULE module = Made(resources);
    folder_.Put(v10_);
    const FileCallLog calls;
    EXPECT_EQ(Update(module), error_texts::kReadError);
    EXPECT_EQ(calls.Count("CreateFileW", L".~update", CREATE_NEW), 0) << "a file was staged";
    folder_.ExpectOnly(v10_);
  }
}

// A set damaged anywhere, in a part the update at hand would use or not,
// is refused when the updater reads what it carries, before any file is
// staged, as a damaged patch is: every patch in it is checked whole then.
TEST_F(PatchSequenceTest, DamagedSetIsRefusedBeforeAnythingIsStaged) {
  const Resources intact = UpdaterResources(v12_, {v10_, v11_}, false, kSets);
  const auto set = std::find_if(intact.begin(), intact.end(), [](const auto& resource) {
    return resource.first == L"EXE_FROM_SET";
  });
  ASSERT_NE(set, intact.end());
  const updater::PatchSet parts = updater::ReadPatchSet(set->second);
  ASSERT_EQ(parts.versions.size(), 2u);
  const auto middleOf = [&](std::span<const std::uint8_t> part) {
    return static_cast<std::size_t>(part.data() - set->second.data()) + part.size() / 2;
  };
  const struct {
    const char* name;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"a byte of its version table (1.0's digest)",
       [](Bytes& b) { b[updater::kSetHeaderBytes + 8] ^= 0x01; }},
      {"a byte in its shared content's patch",
       [&](Bytes& b) { b[middleOf(parts.sharedPatch)] ^= 0x01; }},
      {"a byte in 1.1's patch, the update being from 1.0",
       [&](Bytes& b) { b[middleOf(parts.versions[1].patch)] ^= 0x01; }},
      {"its last byte cut off", [](Bytes& b) { b.pop_back(); }},
      {"a byte after its end", [](Bytes& b) { b.push_back(0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Resources resources = intact;
    c.damage(resources[static_cast<std::size_t>(set - intact.begin())].second);
    const HMODULE module = Made(resources);
    folder_.Put(v10_);
    const FileCallLog calls;
    EXPECT_EQ(Update(module), error_texts::kReadError);
    EXPECT_EQ(calls.Count("CreateFileW", L".~update", CREATE_NEW), 0) << "a file was staged";
    EXPECT_EQ(calls.Count("CreateFileW", L".~shared", CREATE_NEW), 0) << "shared content decoded";
    folder_.ExpectOnly(v10_);
  }
}

// A set whose shared content cannot be decoded (its segment table out of
// form, sealed again: what only a faulty build makes), met by an executable
// of a set version's size that turns out of no known version as it is
// rebuilt: that file is taken whole, as from a patch, and the progress,
// which counted the shared content, still ends full without going back.
TEST_F(PatchSequenceTest, SetWhoseSharedContentFailsMetByAFileOfNoKnownVersionTakesItWhole) {
  Resources resources = UpdaterResources(v12_, {v10_, v09_}, true, kSets);
  const auto set = std::find_if(resources.begin(), resources.end(), [](const auto& resource) {
    return resource.first == L"EXE_FROM_SET";
  });
  ASSERT_NE(set, resources.end());
  const updater::PatchSet parts = updater::ReadPatchSet(set->second);
  const std::span<std::uint8_t> shared(
      set->second.data() + (parts.sharedPatch.data() - set->second.data()),
      parts.sharedPatch.size());
  // The first segment reaching before the new file's start.
  shared[updater::kPatchHeaderSize + 16] = 1;
  updater::SealPatch(shared);
  ASSERT_NO_THROW(updater::ReadPatchSet(set->second));
  const HMODULE module = Made(resources);
  const Bytes ofTheSetsSize = ChangedAtItsStart(v10_.exe);
  folder_.Put(&ofTheSetsSize, &v10_.dat);
  std::uint64_t done = 0, total = 0;
  bool wentBack = false;
  EXPECT_EQ(Update(module,
                   [&](std::uint64_t nowDone, std::uint64_t nowTotal) {
                     wentBack |= static_cast<long double>(nowDone) * total <
                                 static_cast<long double>(done) * nowTotal;
                     done = nowDone;
                     total = nowTotal;
                   }),
            "");
  folder_.ExpectOnly(v12_);
  EXPECT_FALSE(wentBack);
  EXPECT_EQ(done, total) << "not full at the end";
}

// The shared content's file, closed, may keep its name for a moment while
// another program (a virus scanner) still holds it: the update waits for
// the name to go, within the bound, and leaves nothing behind. (The first
// look at the name is the removal of leftovers'.)
TEST_F(PatchSequenceTest, SharedContentsNameStillThereWhenClosedIsWaitedFor) {
  const HMODULE module = Module({&v12_, {&v10_, &v11_}, false, kSets});
  folder_.Put(v10_);
  const HeldFiles held({{FileCall::Attributes, std::wstring(expected::kExeFile) + L".~shared",
                         ERROR_SHARING_VIOLATION, 3, 1}});
  EXPECT_EQ(Update(module), "");
  EXPECT_EQ(held.Refused(), 3);
  EXPECT_GT(held.PausedMs(), 0u);
  folder_.ExpectOnly(v12_);
}

// The data file's replacement is refused after the executable, rebuilt
// from its patch, has replaced the old one: that is put back.
TEST_F(PatchSequenceTest, RefusedSecondReplacementPutsThePatchedFirstFileBack) {
  const HMODULE module = Module({&v12_, {&v10_}});
  folder_.Put(v10_);
  const HeldFiles held({{FileCall::Rename, std::wstring(expected::kDatFile) + L".~update",
                         ERROR_ACCESS_DENIED, kForGood}});
  EXPECT_EQ(Update(module), error_texts::CreateError(updater::win::WideToUtf8(Dat())));
  folder_.ExpectOnly(v10_);
}

// Opening an old file to tell its version is a step another program's hold
// can refuse too (the patches here are the build's).
TEST_F(PatchSequenceTest, HoldOnAnOldFileWhenItIsOpenedIsWaitedForWithinTheBound) {
  const struct {
    const char* name;
    DWORD forMs;  // 0: for good
    std::string error;
  } cases[] = {
      {"a hold of 3 s", 3000, ""},
      {"a hold that does not end", 0, error_texts::CreateError(updater::win::WideToUtf8(Dat()))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.Put(v09_);
    const HeldFiles held({{FileCall::Open, std::wstring(L"\\") + expected::kDatFile,
                           ERROR_SHARING_VIOLATION, kForGood, 0, c.forMs}});
    EXPECT_EQ(Update(built_.Get()), c.error);
    EXPECT_GT(held.PausedMs(), 0u);
    EXPECT_LE(held.SinceFirstRefusalMs(), 10000u);
    folder_.ExpectOnly(c.error.empty() ? v12_ : v09_);
  }
}

}  // namespace
