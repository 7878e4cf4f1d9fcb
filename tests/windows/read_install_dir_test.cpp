// The install-folder lookup against the registry, in a subtree of the test's
// own (HKCU\Software\UpdaterTests\...), never the game's real key.
#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error_texts.h"
#include "errors.h"
#include "expected_names.h"
#include "read_install_dir.h"
#include "unique_handle.h"

namespace {

using updater::ReadInstallDir;
using updater::RegistryLocation;
using Bytes = std::vector<BYTE>;

// The lookup runs against a test key standing for HKEY_CURRENT_USER, so that
// even a lookup directly under the "hive root" stays inside the test's subtree.
class InstallDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = L"Software\\UpdaterTests\\" + std::to_wstring(GetCurrentProcessId());
    // Removes what an earlier run with the same process id may have left, so that the root made
    // next is empty.
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, base_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &root, nullptr),
              ERROR_SUCCESS);
    // root_ owns the handle and location_ only borrows it, so root_ must stay open for as long as
    // a test looks anything up.
    root_.Reset(root);
    location_.root = root;
    location_.makerKey = L"Maker";
  }
  // A test may have left these keys with access rules that refuse deletion, so full access for
  // everyone is put back before the tree is removed. Keys that a test never made are passed over
  // by SetAccess.
  void TearDown() override {
    for (const std::wstring& key : {ProductKeyPath(), MakerKeyPath()})
      SetAccess(key, L"D:P(A;;KA;;;WD)");
    // Closed before the deletion, since a deleted key is not gone until the last handle to it is
    // closed.
    root_.Reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
  }

  // The product's key by default: the last part of the key the game's
  // installer writes.
  static std::wstring ProductKeyName() {
    const std::wstring_view key = expected::kRegistryKey;
    // Takes what follows the last backslash. With no backslash, rfind gives npos, and npos + 1
    // wraps to 0, so the whole text is the name.
    return std::wstring(key.substr(key.rfind(L'\\') + 1));
  }
  // The name must match location_.makerKey. The path here starts at HKEY_CURRENT_USER, while the
  // lookup's starts at the test's root.
  std::wstring MakerKeyPath() const { return base_ + L"\\Maker"; }
  std::wstring ProductKeyPath() const { return MakerKeyPath() + L"\\" + ProductKeyName(); }

  // Replaces a key's access rules (SDDL), as an administrator or the game's installer might.
  static void SetAccess(const std::wstring& path, const wchar_t* sddl) {
    HKEY key = nullptr;
    // Asks for WRITE_DAC alone, which a key's owner is granted even when the access list is empty.
    // That is how TearDown can unlock a key that no one may open.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS) return;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                         nullptr);
    // Only the access list is replaced. The owner stays the same and so keeps the right to change
    // the list again.
    RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor);
    // The conversion allocates the descriptor, and its caller has to free it with LocalFree.
    LocalFree(descriptor);
    RegCloseKey(key);
  }

  void CreateProductKey() {
    HKEY key = nullptr;
    // An existing key is opened rather than refused, so SetValue can call this in every round of a
    // loop.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, ProductKeyPath().c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  void SetValue(DWORD type, const void* data, DWORD size) {
    CreateProductKey();
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CURRENT_USER, ProductKeyPath().c_str(), L"GameDir", type, data, size),
        ERROR_SUCCESS);
  }

  // A string value, with its terminating NUL unless told otherwise.
  void SetString(DWORD type, const std::wstring& text, bool withNul = true) {
    // Counted in bytes, two for each wchar_t. Empty text without its NUL comes to 0 bytes, which
    // stores a value with no data at all.
    SetValue(type, text.c_str(), static_cast<DWORD>((text.size() + (withNul ? 1 : 0)) * 2));
  }

  // Writes to the key it is given, where SetValue is tied to the product key; the decoy below
  // needs this.
  void SetValueAt(const std::wstring& keyPath, const std::wstring& text) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, keyPath.c_str(), L"GameDir", REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * 2)),
              ERROR_SUCCESS);
  }

  bool KeyExists(const std::wstring& path) const {
    HKEY key = nullptr;
    // Opening, unlike creating, leaves an absent key absent, so asking does not change what the
    // test checks next.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(key);
    return true;
  }

  std::wstring base_;
  updater::win::UniqueRegistryKey root_;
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
    // The text with a NUL inside is built with its length, 11 characters, so all of it is stored,
    // and only the 5 before the NUL may come back.
    SetString(REG_SZ, c.stored, c.withNul);
    EXPECT_EQ(ReadInstallDir(location_), c.read);
  }
}

TEST_F(InstallDirTest, ExpandableStringIsExpanded) {
  // The variable is set in this process, where the lookup runs. The value itself is stored with
  // the percent signs still in it.
  SetEnvironmentVariableW(L"UPDATER_TEST_ROOT", L"E:\\Games");
  SetString(REG_EXPAND_SZ, L"%UPDATER_TEST_ROOT%\\TORUMIKA\\");
  EXPECT_EQ(ReadInstallDir(location_), L"E:\\Games\\TORUMIKA\\");
}

TEST_F(InstallDirTest, MissingPiecesGiveTheEmptyString) {
  // Each read gets one step further than the last: this one creates the maker key, the next stops
  // at the product key, the third at the value.
  EXPECT_EQ(ReadInstallDir(location_), L"") << "maker key missing";
  EXPECT_TRUE(KeyExists(MakerKeyPath())) << "an absent maker key is created";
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
  // These bytes spell "C:\" in UTF-16, so the refusal has to come from the value's type and not
  // from unreadable content.
  const BYTE binary[] = {'C', 0, ':', 0, '\\', 0};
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
    try {
      ReadInstallDir(location_);
      ADD_FAILURE() << "no error";
    } catch (const updater::ERegistryException& error) {
      EXPECT_EQ(error.Message(), error_texts::RegistryWrongType("GameDir"));
    }
    // The lookup only reads: the value is left as the game's installer wrote it.
    DWORD type = 0;
    BYTE data[64] = {};
    // Goes in as the room in the buffer and comes back as the bytes stored, so it is set afresh in
    // each round. The largest case takes 20 of the 64 bytes.
    DWORD size = sizeof data;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, ProductKeyPath().c_str(), L"GameDir",
                           RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(Bytes(data, data + size),
              Bytes(static_cast<const BYTE*>(c.data), static_cast<const BYTE*>(c.data) + c.size));
  }
}

TEST_F(InstallDirTest, KeysTheUserMayOnlyReadAreReadNormally) {
  // Stored before the access rules change, as the keys refuse writing afterwards.
  SetString(REG_SZ, L"C:\\Game\\");
  SetAccess(ProductKeyPath(), L"D:P(A;;KR;;;WD)");
  SetAccess(MakerKeyPath(), L"D:P(A;;KR;;;WD)");
  HKEY probe = nullptr;
  // SetAccess reports no failure, so this open shows that the rules took effect. Being refused, it
  // leaves no handle to close.
  ASSERT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, ProductKeyPath().c_str(), 0, KEY_SET_VALUE, &probe),
            ERROR_SUCCESS)
      << "the key must refuse writing for this test to mean anything";
  EXPECT_EQ(ReadInstallDir(location_), L"C:\\Game\\");
}

TEST_F(InstallDirTest, UnusableMakerKeyGivesEmptyWithoutLookingElsewhere) {
  // A good value lies under the maker key, so an empty result can only come from that key being
  // closed to the lookup.
  SetString(REG_SZ, L"C:\\Game\\");
  SetAccess(MakerKeyPath(), L"D:P");  // no one may open it
  // A product key of the same name directly under the root must not be used.
  const std::wstring decoy = base_ + L"\\" + ProductKeyName();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, decoy.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  SetValueAt(decoy, L"D:\\Decoy\\");
  // Falling back to the root would find the decoy and give "D:\Decoy\" here.
  EXPECT_EQ(ReadInstallDir(location_), L"");
}

}  // namespace
