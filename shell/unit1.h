// The main window: a painted banner and two buttons, start update and exit.
#pragma once

#include "application.h"
#include "image.h"

class TForm1 : public ui::TForm {
 public:
  TForm1();

  ui::TImage& Image1 = Component<ui::TImage>(L"Image1");
  ui::TButton& Button1 = Component<ui::TButton>(L"Button1");
  ui::TButton& Button3 = Component<ui::TButton>(L"Button3");

  void FormCreate();
  void FormShow();
  void Button1Click();
  void Button3Click();

 private:
  void PaintBanner();
};

extern TForm1* Form1;
