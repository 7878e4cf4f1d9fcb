// The main window: a painted banner and two buttons, start update and exit.
// It owns the install folder the update writes into.
#pragma once

#include <string>

#include "application.h"
#include "image.h"

class InstallDirNotice;

class MainWindow final : public ui::Form {
 public:
  MainWindow(ui::Application& application, InstallDirNotice& notice);

 private:
  void OnShow() override;
  void OnStartPressed();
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
};
