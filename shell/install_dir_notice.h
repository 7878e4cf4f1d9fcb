// The notice shown when the game's install folder cannot be found. It offers
// no way to choose a folder: the player can only close it.
#pragma once

#include "application.h"

class InstallDirNotice final : public ui::Form {
 public:
  explicit InstallDirNotice(ui::Application& application);

 private:
  void OnShow() override;
};
