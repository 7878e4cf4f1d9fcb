// The main window: a painted banner and two buttons, start update and exit,
// with the update's progress between them while it runs. It owns the install
// folder the update writes into.
#pragma once

#include <optional>
#include <string>

#include "application.h"
#include "background_update.h"
#include "image.h"
#include "taskbar_progress.h"

class InstallDirNotice;

class MainWindow final : public ui::Form {
 public:
  MainWindow(ui::Application& application, InstallDirNotice& notice);

 private:
  void OnShow() override;
  void OnDpiChanged() override;
  void OnAppMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnStartPressed();
  void ShowProgress(int position);
  void OnUpdateFinished();
  void PaintBanner();
  void CheckInstallDir();

  InstallDirNotice& notice_;
  // InstallDir: the game's install folder as the registry names it, empty
  // while unknown.
  std::wstring installDir_;
  // Set once the show-time check has found the folder; until then the start
  // button does nothing.
  bool installDirChecked_ = false;

  ui::Image banner_;
  HWND startButton_;
  HWND exitButton_;
  HWND progressBar_;  // between the buttons, shown while the update runs

  // While the update runs.
  std::optional<ui::TaskbarProgress> taskbarProgress_;
  std::optional<BackgroundUpdate> update_;
};
