// Patch updaters as the player runs them: built to deliver the sample game's
// version 1.2 to players of 1.0 and 1.1, one with patches only
// (UpdaterPatch), one with the whole files as well (UpdaterPatchWhole),
// each file carried as a patch set for both versions; and one of the large
// sample files from three old versions (UpdaterLargeSet).
// Each game file is rebuilt from its patch, left alone when it is new
// already, or taken whole where the updater carries it; a file of no known
// version fails the update with nothing changed.
#include <chrono>
#include <string>

#include "e2e_fixture.h"
#include "text.h"

namespace e2e {
namespace {

constexpr wchar_t kPatchOnly[] = L"UpdaterPatch.exe";
constexpr wchar_t kPatchOrWhole[] = L"UpdaterPatchWhole.exe";

// A game file of a sample version, as an installed game holds it.
Bytes VersionFile(const wchar_t* version, const wchar_t* name) {
  return SampleFile(std::wstring(L"versions\\") + version + L"\\" + name);
}

ULONGLONG LastWritten(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
}

const Bytes kForeign = {'n', 'o', ' ', 'v', 'e', 'r', 's', 'i', 'o', 'n'};

class PatchUpdateTest : public UpdaterTest {
 protected:
  void PutGameFiles(const Bytes& exe, const Bytes& dat) {
    testing_support::WriteFileBytes(Exe(), exe);
    testing_support::WriteFileBytes(Dat(), dat);
  }
  void ExpectVersion12() {
    EXPECT_EQ(testing_support::ReadFileBytes(Exe()), exe12_) << "the executable is not 1.2";
    EXPECT_EQ(testing_support::ReadFileBytes(Dat()), dat12_) << "the data file is not 1.2";
    EXPECT_EQ(folder_.Names(), (std::vector<std::wstring>{kExeFile, kDatFile}));
  }

  const Bytes exe10_ = VersionFile(L"1.0", kExeFile);
  const Bytes dat10_ = VersionFile(L"1.0", kDatFile);
  const Bytes exe11_ = VersionFile(L"1.1", kExeFile);
  const Bytes dat11_ = VersionFile(L"1.1", kDatFile);
  const Bytes exe12_ = VersionFile(L"1.2", kExeFile);
  const Bytes dat12_ = VersionFile(L"1.2", kDatFile);
  const Bytes changedDat10_ = [this] {
    Bytes changed = dat10_;
    changed[changed.size() / 2] ^= 0x01;
    return changed;
  }();
};

// Each known version, whole or mixed, is brought to 1.2; a file that is
// 1.2 already is not written at all.
TEST_F(PatchUpdateTest, KnownVersionsAreBroughtToTheNewOne) {
  const struct {
    const char* name;
    const wchar_t* program;
    const Bytes& exe;
    const Bytes& dat;
  } cases[] = {
      {"from 1.0", kPatchOnly, exe10_, dat10_},
      {"from 1.1", kPatchOnly, exe11_, dat11_},
      {"the executable 1.2 already, the data file 1.0", kPatchOnly, exe12_, dat10_},
      {"the executable 1.1, the data file 1.2 already", kPatchOnly, exe11_, dat12_},
      {"the executable 1.0, the data file 1.1", kPatchOnly, exe10_, dat11_},
      {"from 1.0, the whole files carried too", kPatchOrWhole, exe10_, dat10_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutGameFiles(c.exe, c.dat);
    const ULONGLONG exeWritten = LastWritten(Exe());
    const ULONGLONG datWritten = LastWritten(Dat());
    driver::Process updater = Start(ProgramPath(c.program));
    const driver::MessageBoxContents box = PressStart(updater, WaitForMainWindow(updater));
    EXPECT_EQ(box.text, kCompletionText);
    driver::PressMessageBoxButton(box, L"OK");
    EXPECT_EQ(updater.WaitForExit(), 0u);
    ExpectVersion12();
    if (&c.exe == &exe12_) {
      EXPECT_EQ(LastWritten(Exe()), exeWritten) << "the executable, new already, was written";
    }
    if (&c.dat == &dat12_) {
      EXPECT_EQ(LastWritten(Dat()), datWritten) << "the data file, new already, was written";
    }
  }
}

// A file of no version the updater has a patch from, or a missing one: a
// patch updater without the whole files refuses, naming it, and changes
// nothing; one with them writes that file whole.
TEST_F(PatchUpdateTest, FileOfNoKnownVersionIsRefusedOrTakenWhole) {
  const struct {
    const char* name;
    const wchar_t* program;
    const Bytes* exe;  // null: missing
    const Bytes* dat;
    bool refused;
    std::wstring named;
  } cases[] = {
      {"an executable of no known version", kPatchOnly, &kForeign, &dat10_, true, Exe()},
      {"a data file of 1.0's size, changed", kPatchOnly, &exe10_, &changedDat10_, true, Dat()},
      {"a missing data file", kPatchOnly, &exe11_, nullptr, true, Dat()},
      {"an executable of no known version, taken whole", kPatchOrWhole, &kForeign, &dat11_, false,
       L""},
      {"a missing data file, taken whole", kPatchOrWhole, &exe10_, nullptr, false, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileW(Exe().c_str());
    DeleteFileW(Dat().c_str());
    if (c.exe) testing_support::WriteFileBytes(Exe(), *c.exe);
    if (c.dat) testing_support::WriteFileBytes(Dat(), *c.dat);
    const std::vector<std::wstring> before = folder_.Names();
    driver::Process updater = Start(ProgramPath(c.program));
    const HWND window = WaitForMainWindow(updater);
    const driver::MessageBoxContents box = PressStart(updater, window);
    if (c.refused) {
      EXPECT_EQ(box.text,
                InErrorBox(error_texts::UnknownVersion(updater::win::WideToUtf8(c.named))));
      EXPECT_EQ(box.caption, c.program == kPatchOnly ? L"Updaterpatch" : L"Updaterpatchwhole");
      driver::PressMessageBoxButton(box, L"OK");
      driver::WaitUntil([&] { return !driver::FindTopLevel(updater.Id(), L"#32770"); });
      driver::CloseBox(window);
      EXPECT_EQ(updater.WaitForExit(), 0u);
      if (c.exe) {
        EXPECT_EQ(testing_support::ReadFileBytes(Exe()), *c.exe);
      }
      if (c.dat) {
        EXPECT_EQ(testing_support::ReadFileBytes(Dat()), *c.dat);
      }
      EXPECT_EQ(folder_.Names(), before) << "something left behind";
    } else {
      EXPECT_EQ(box.text, kCompletionText);
      driver::PressMessageBoxButton(box, L"OK");
      EXPECT_EQ(updater.WaitForExit(), 0u);
      ExpectVersion12();
    }
  }
}

// An updater of the large sample files built from three old versions, each
// game file carried as one patch set (UpdaterLargeSet): each version is
// brought to the new files, nothing left beside them; a file of none of
// them, told by its size as one and found otherwise as it is rebuilt, is
// refused with nothing changed or left behind.
TEST_F(PatchUpdateTest, SetUpdaterBringsEachOfItsThreeVersionsToTheNewOneAndRefusesAnyOther) {
  constexpr wchar_t kSets[] = L"UpdaterLargeSet.exe";
  const auto large = [](const wchar_t* version, const wchar_t* name) {
    return SampleFile(std::wstring(L"large\\") + version + L"\\" + name);
  };
  const Bytes newExe = SampleFile(L"large\\new-exe.bin");
  const Bytes newDat = SampleFile(L"large\\new-dat.bin");
  for (const wchar_t* version : {L"edited-thrice", L"edited-twice", L"edited-version"}) {
    SCOPED_TRACE(updater::win::WideToUtf8(version));
    PutGameFiles(large(version, kExeFile), large(version, kDatFile));
    driver::Process updater = Start(ProgramPath(kSets));
    const driver::MessageBoxContents box = PressStart(updater, WaitForMainWindow(updater));
    EXPECT_EQ(box.text, kCompletionText);
    driver::PressMessageBoxButton(box, L"OK");
    EXPECT_EQ(updater.WaitForExit(), 0u);
    EXPECT_EQ(testing_support::ReadFileBytes(Exe()), newExe) << "the executable is not the new one";
    EXPECT_EQ(testing_support::ReadFileBytes(Dat()), newDat) << "the data file is not the new one";
    EXPECT_EQ(folder_.Names(), (std::vector<std::wstring>{kExeFile, kDatFile}));
  }

  SCOPED_TRACE("an executable of the oldest version's size, changed");
  Bytes changed = large(L"edited-thrice", kExeFile);
  changed[changed.size() / 3] ^= 0x01;
  const Bytes oldestDat = large(L"edited-thrice", kDatFile);
  PutGameFiles(changed, oldestDat);
  const std::vector<std::wstring> before = folder_.Names();
  driver::Process updater = Start(ProgramPath(kSets));
  const HWND window = WaitForMainWindow(updater);
  const driver::MessageBoxContents box = PressStart(updater, window);
  EXPECT_EQ(box.text, InErrorBox(error_texts::UnknownVersion(updater::win::WideToUtf8(Exe()))));
  EXPECT_EQ(box.caption, L"Updaterlargeset");
  driver::PressMessageBoxButton(box, L"OK");
  driver::WaitUntil([&] { return !driver::FindTopLevel(updater.Id(), L"#32770"); });
  driver::CloseBox(window);
  EXPECT_EQ(updater.WaitForExit(), 0u);
  EXPECT_EQ(testing_support::ReadFileBytes(Exe()), changed);
  EXPECT_EQ(testing_support::ReadFileBytes(Dat()), oldestDat);
  EXPECT_EQ(folder_.Names(), before) << "something left behind";
}

}  // namespace
}  // namespace e2e
