// The notice shown when the game's install folder cannot be found. It offers
// no way to choose a folder: the player can only close it.
#pragma once

#include "application.h"
#include "controls.h"

class InstallDirNotice final : public ui::Form {
 public:
  explicit InstallDirNotice(ui::Application& application);

 private:
  void OnShow() override;

  ui::Label firstLine_;
  ui::Label secondLine_;
  ui::Button exitButton_;
};
