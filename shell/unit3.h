// The notice shown when the game's install folder cannot be found.
#pragma once

#include "application.h"

class TForm3 : public ui::TForm {
 public:
  TForm3();

  ui::TLabel& Label1 = Component<ui::TLabel>(L"Label1");
  ui::TLabel& Label2 = Component<ui::TLabel>(L"Label2");
  ui::TButton& Button3 = Component<ui::TButton>(L"Button3");

  void FormShow();
  void Button3Click();
};

extern TForm3* Form3;
