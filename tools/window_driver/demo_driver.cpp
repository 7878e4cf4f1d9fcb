// Runs the updater once for the demo in run.sh on a machine without a
// display: shows the notice dialog (install folder unknown), then the main
// window, presses start and accepts the completion box, saving a screenshot
// of each window on the way. With --main-window it only saves a screenshot
// of the main window and closes it (run.sh takes one at 150 % so).
//
//   demo_driver UPDATER.exe GAME-FOLDER\ SCREENSHOT-FOLDER
//   demo_driver --main-window UPDATER.exe GAME-FOLDER\ SCREENSHOT.bmp
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "driver.h"
#include "game_identity.h"
#include "text.h"
#include "visible_names.h"

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "demo: %s\n", what);
  return 1;
}

bool SetGameDir(const std::wstring& folder) {
  return RegSetKeyValueW(HKEY_CURRENT_USER, game_identity::kRegistryKey,
                         game_identity::kInstallDirValue, REG_SZ, folder.c_str(),
                         static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t))) ==
         ERROR_SUCCESS;
}

// Lets the window finish painting before it is photographed.
void SettleAndShoot(HWND window, const std::wstring& path) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
  driver::SaveScreenshot(window, path);
}

HWND WaitForMainWindow(const driver::Process& updater) {
  return driver::WaitForTopLevel(updater, visible::kMainWindowClass, visible::kMainWindowCaption);
}

int ShootMainWindow(const std::wstring& updaterPath, const std::wstring& gameFolder,
                    const std::wstring& shot) {
  if (!SetGameDir(gameFolder)) return Fail("cannot record the game folder in the registry");
  driver::Process updater = driver::Process::Start(updaterPath);
  const HWND window = WaitForMainWindow(updater);
  if (!window) return Fail("the main window did not appear");
  SettleAndShoot(window, shot);
  driver::CloseBox(window);
  return updater.WaitForExit() == 0u ? 0 : Fail("the updater did not end after its close box");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 5 && std::wstring_view(argv[1]) == L"--main-window")
    return ShootMainWindow(argv[2], argv[3], argv[4]);
  if (argc != 4)
    return Fail("usage: demo_driver [--main-window] UPDATER.exe GAME-FOLDER\\ SCREENSHOTS");
  const std::wstring updaterPath = argv[1];
  const std::wstring gameFolder = argv[2];
  const std::wstring shots = std::wstring(argv[3]) + L"\\";

  // 1. The install folder is unknown: the notice dialog, closed by its button.
  RegDeleteTreeW(HKEY_CURRENT_USER, game_identity::kRegistryMakerKey);
  {
    driver::Process updater = driver::Process::Start(updaterPath);
    const HWND notice =
        driver::WaitForTopLevel(updater, visible::kNoticeClass, visible::kNoticeCaption);
    if (!notice) return Fail("the notice dialog did not appear");
    SettleAndShoot(notice, shots + L"notice-dialog.bmp");
    driver::Click(driver::Child(notice, L"Button", visible::kExitButtonCaption));
    if (updater.WaitForExit() != 0u) return Fail("the updater did not end after the notice");
  }

  // 2. The folder is known: main window, start, completion box.
  if (!SetGameDir(gameFolder)) return Fail("cannot record the game folder in the registry");
  driver::Process updater = driver::Process::Start(updaterPath);
  const HWND window = WaitForMainWindow(updater);
  if (!window) return Fail("the main window did not appear");
  SettleAndShoot(window, shots + L"main-window.bmp");
  driver::Click(driver::Child(window, L"Button", visible::kStartButtonCaption));
  const auto box = driver::WaitForMessageBox(updater);
  if (!box) return Fail("no message box after pressing start");
  SettleAndShoot(box->window, shots + L"completion-box.bmp");
  std::printf("demo: message box \"%s\": %s\n", updater::win::WideToUtf8(box->caption).c_str(),
              updater::win::WideToUtf8(box->text).c_str());
  driver::PressMessageBoxButton(*box, L"OK");
  const auto exitCode = updater.WaitForExit();
  if (!exitCode) return Fail("the updater did not end");
  std::fprintf(stdout, "demo: the updater ended with exit code %lu\n", *exitCode);
  return box->text == visible::kCompletionText && *exitCode == 0 ? 0 : 1;
}
