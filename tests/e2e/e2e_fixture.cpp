#include "e2e_fixture.h"

#include "screen.h"

namespace e2e {

namespace {
constexpr wchar_t kMakerKey[] = L"Software\\MIRAVE";
constexpr wchar_t kProductKey[] = L"Software\\MIRAVE\\TORUMIKA";
std::filesystem::path programsFolder;
}  // namespace

void SetProgramsFolder(const std::filesystem::path& folder) {
  programsFolder = folder;
}

void ExpectCentredOnScreen(HWND window) {
  const RECT outer = driver::WindowRect(window);
  EXPECT_EQ(outer.left, ui::CentredOffset(GetSystemMetrics(SM_CXSCREEN), outer.right - outer.left));
  EXPECT_EQ(outer.top, ui::CentredOffset(GetSystemMetrics(SM_CYSCREEN), outer.bottom - outer.top));
}

std::wstring ProgramPath(const std::wstring& name) {
  return (programsFolder / name).wstring();
}

Bytes SampleFile(const std::wstring& name) {
  return testing_support::ReadFileBytes(programsFolder.parent_path() / L"samples" / name);
}

void SetGameDirRaw(DWORD type, const void* data, DWORD size) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"GameDir", 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
}

void SetGameDir(const std::wstring& folder) {
  SetGameDirRaw(REG_SZ, folder.c_str(), static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
}

void RemoveGameRegistry() {
  RegDeleteTreeW(HKEY_CURRENT_USER, kMakerKey);
}

void UpdaterTest::SetUp() {
  RemoveGameRegistry();
  testing_support::WriteFileBytes(Exe(), oldExe_);
  testing_support::WriteFileBytes(Dat(), oldDat_);
  SetGameDir(folder_.WithSeparator());
}

void UpdaterTest::TearDown() {
  RemoveGameRegistry();
}

driver::Process UpdaterTest::Start(const std::wstring& program, const std::wstring& arguments,
                                   std::optional<int> showCommand) {
  driver::Process process = driver::Process::Start(program, arguments, showCommand);
  EXPECT_NE(process.Id(), 0u) << "cannot start the updater";
  return process;
}

HWND UpdaterTest::WaitForMainWindow(const driver::Process& process) {
  HWND window = driver::WaitForTopLevel(process.Id(), kMainWindowClass, kMainWindowCaption);
  EXPECT_NE(window, nullptr) << "the main window did not appear";
  return window;
}

HWND UpdaterTest::Button(HWND mainWindow, const wchar_t* caption) {
  return driver::Child(mainWindow, L"Button", caption);
}

driver::MessageBoxContents UpdaterTest::PressStart(const driver::Process& updater,
                                                   HWND mainWindow) {
  driver::Click(Button(mainWindow, kStartButtonCaption));
  const auto box = driver::WaitForMessageBox(updater.Id());
  EXPECT_TRUE(box) << "no message box after pressing start";
  return box.value_or(driver::MessageBoxContents{});
}

void UpdaterTest::UpdateToTheEnd(driver::Process& updater, HWND mainWindow) {
  const driver::MessageBoxContents box = PressStart(updater, mainWindow);
  EXPECT_EQ(box.text, kCompletionText);
  driver::PressMessageBoxButton(box, L"OK");
  EXPECT_EQ(updater.WaitForExit(), 0u);
  ExpectNewGameFiles();
}

void UpdaterTest::ExpectOldGameFiles() {
  EXPECT_EQ(testing_support::ReadFileBytes(Exe()), oldExe_) << "TORUMIKA.EXE changed";
  EXPECT_EQ(testing_support::ReadFileBytes(Dat()), oldDat_) << "kv_data.kvb changed";
  EXPECT_EQ(folder_.Names(), (std::vector<std::wstring>{L"TORUMIKA.EXE", L"kv_data.kvb"}));
}

void UpdaterTest::ExpectNewGameFiles() {
  EXPECT_EQ(testing_support::ReadFileBytes(Exe()), newExe_) << "TORUMIKA.EXE not updated";
  EXPECT_EQ(testing_support::ReadFileBytes(Dat()), newDat_) << "kv_data.kvb not updated";
  EXPECT_EQ(folder_.Names(), (std::vector<std::wstring>{L"TORUMIKA.EXE", L"kv_data.kvb"}));
}

}  // namespace e2e
