// The install-folder lookup against the registry, in a subtree of the test's
// own (HKCU\Software\UpdaterTests\...), never the game's real key.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "errors.h"
#include "install_dir.h"

namespace {

using updater::ReadInstallDir;
using updater::RegistryLocation;

// Stores a GameDir value of a chosen type and length under a per-process key in HKEY_CURRENT_USER,
// then compares what ReadInstallDir makes of it with the expected text or error. SetUp clears that
// key and names the maker key without creating it, so a test starts with nothing there. SetString
// goes through SetValue, which creates the product key first, so a test need not do so itself. The
// TargetPath table at the end is independent of the fixture and the registry.
class InstallDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = L"Software\\UpdaterTests\\" + std::to_wstring(GetCurrentProcessId());
    // Process ids are reused, so a run that ended before its TearDown may have left keys under
    // this very name.
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
    location_.makerKey = base_ + L"\\MIRAVE";
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str()); }

  std::wstring ProductKeyPath() const { return location_.makerKey + L"\\TORUMIKA"; }

  void CreateProductKey() {
    HKEY key = nullptr;
    // Creates the missing parent keys too, and opens a key that is already there, so a loop may
    // store one value after another.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, ProductKeyPath().c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  void SetValue(DWORD type, const void* data, DWORD size) {
    CreateProductKey();
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, ProductKeyPath().c_str(), L"GameDir", type, data,
                              size),
              ERROR_SUCCESS);
  }

  // A string value, with its terminating NUL unless told otherwise.
  void SetString(DWORD type, const std::wstring& text, bool withNul = true) {
    // The size is in bytes, two for each wchar_t: "C:\Game" takes 16 with its NUL and 14 without.
    // Empty text without the NUL gives size 0, a value with no data.
    SetValue(type, text.c_str(), static_cast<DWORD>((text.size() + (withNul ? 1 : 0)) * 2));
  }

  bool KeyExists(const std::wstring& path) const {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(key);
    return true;
  }

  std::wstring base_;
  RegistryLocation location_;
};

TEST_F(InstallDirTest, StringValuesAreTakenAsStoredUpToTheirFirstNul) {
  const struct {
    const char* name;
    std::wstring stored;
    bool withNul;
    std::wstring read;
  } cases[] = {
      {"folder with separator", L"C:\\Game\\", true, L"C:\\Game\\"},
      {"folder without separator", L"C:\\Game", true, L"C:\\Game"},
      {"blanks kept", L"  C:\\Game\\ ", true, L"  C:\\Game\\ "},
      {"only blanks", L"   ", true, L"   "},
      {"no terminating NUL", L"D:\\TORUMIKA\\", false, L"D:\\TORUMIKA\\"},
      {"text after a NUL", std::wstring(L"C:\\A\\\0C:\\B\\", 11), true, L"C:\\A\\"},
      {"only its NUL", L"", true, L""},
      {"no data at all", L"", false, L""},
      {"Japanese folder name", L"C:\\ゲーム\\トルミカ\\", true, L"C:\\ゲーム\\トルミカ\\"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the value of the one before. The case with text after a NUL gives its
    // length, 5 + 1 + 5 = 11, because the string would otherwise be built only up to the NUL.
    SetString(REG_SZ, c.stored, c.withNul);
    EXPECT_EQ(ReadInstallDir(location_), c.read);
  }
}

TEST_F(InstallDirTest, ExpandableStringIsExpanded) {
  SetEnvironmentVariableW(L"UPDATER_TEST_ROOT", L"E:\\Games");
  SetString(REG_EXPAND_SZ, L"%UPDATER_TEST_ROOT%\\TORUMIKA\\");
  EXPECT_EQ(ReadInstallDir(location_), L"E:\\Games\\TORUMIKA\\");
}

TEST_F(InstallDirTest, MissingPiecesGiveTheEmptyString) {
  // The order matters: this first read creates the maker key, so the next one gets as far as the
  // missing product key.
  EXPECT_EQ(ReadInstallDir(location_), L"") << "maker key missing";
  EXPECT_TRUE(KeyExists(location_.makerKey)) << "an absent maker key is created";
  EXPECT_FALSE(KeyExists(ProductKeyPath())) << "the product key is never created";
  EXPECT_EQ(ReadInstallDir(location_), L"") << "product key missing";
  CreateProductKey();
  EXPECT_EQ(ReadInstallDir(location_), L"") << "value missing";
}

TEST_F(InstallDirTest, ValuesWithoutDataAreEmptyWhateverTheirType) {
  for (DWORD type : {REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_NONE}) {
    SetValue(type, nullptr, 0);
    EXPECT_EQ(ReadInstallDir(location_), L"") << "type " << type;
  }
}

TEST_F(InstallDirTest, OtherTypesWithDataAreRefusedNamingTheValue) {
  const DWORD number = 42;
  const BYTE binary[] = {'C', 0, ':', 0, '\\', 0};
  // Eight characters, the written NUL and the literal's own make 20 bytes, ending in the two NULs
  // that close a REG_MULTI_SZ list.
  const wchar_t multi[] = L"C:\\Game\\\0";
  const struct {
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {{REG_DWORD, &number, sizeof number},
               {REG_BINARY, binary, sizeof binary},
               {REG_MULTI_SZ, multi, sizeof multi}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    SetValue(c.type, c.data, c.size);
    // Set anew in each round: the read throws before the assignment below takes place, so this
    // text must survive.
    updater::InstallDir = L"before";
    try {
      updater::InstallDir = ReadInstallDir(location_);
      ADD_FAILURE() << "no error";
    } catch (const updater::ERegistryException& error) {
      EXPECT_EQ(error.Message(), "'GameDir' のデータ型が不正です");
    }
    EXPECT_EQ(updater::InstallDir, L"before") << "a failed read changes nothing";
  }
}

TEST(TargetPath, JoinsFolderAndFileWithOneSeparator) {
  const struct {
    std::wstring folder, path;
  } cases[] = {
      {L"C:\\Game\\", L"C:\\Game\\TORUMIKA.EXE"},
      {L"C:\\Game", L"C:\\Game\\TORUMIKA.EXE"},
      {L"C:/Game/", L"C:/Game/TORUMIKA.EXE"},
      {L"D:\\Apps\\Game", L"D:\\Apps\\Game\\TORUMIKA.EXE"},
      {L" C:\\Game ", L" C:\\Game \\TORUMIKA.EXE"},
      {L"", L"TORUMIKA.EXE"},
  };
  // Either slash counts as a separator already there, a trailing blank does not, and an empty
  // folder gives the bare file name.
  for (const auto& c : cases) EXPECT_EQ(updater::TargetPath(c.folder, L"TORUMIKA.EXE"), c.path);
}

}  // namespace
