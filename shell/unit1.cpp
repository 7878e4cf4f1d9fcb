#include "unit1.h"

#include "install_dir.h"
#include "message_boxes.h"
#include "unit3.h"
#include "update_sequence.h"

TForm1* Form1 = nullptr;

namespace {

using ui::ControlKind;
using ui::Handler;
using ui::kNotInTabOrder;

const ui::ControlDescription kControls[] = {
    {ControlKind::Image, L"Image1", 8, 8, 512, 193, nullptr, kNotInTabOrder, nullptr},
    {ControlKind::Button, L"Button1", 8, 216, 113, 33, L"アップデート開始", 0,
     &Handler<TForm1, &TForm1::Button1Click>},
    {ControlKind::Button, L"Button3", 432, 216, 83, 33, L"終了", 1,
     &Handler<TForm1, &TForm1::Button3Click>},
};

const ui::FormDescription kForm1 = {
    .className = L"TForm1",
    .caption = L"アップデーター",
    .borderStyle = ui::TBorderStyle::bsSizeable,
    .left = 585,
    .top = 1026,
    .width = 538,
    .height = 291,
    .sizeIsClientArea = false,
    .font = {L"ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET},
    .controls = kControls,
    .onCreate = &Handler<TForm1, &TForm1::FormCreate>,
    .onShow = &Handler<TForm1, &TForm1::FormShow>,
};

struct BannerLine {
  int x, y;
  const wchar_t* text;
};

const BannerLine kBannerLines[] = {
    {10, 10, L"『TORUMIKA』を"},
    {10, 30, L"お買い求めいただき、まことにありがとうございます。"},
    {10, 50, L"このプログラムは、Windows Vista に暫定対応するためのパッチです。"},
    {10, 130, L"[アップデート開始] ボタンで自動的にアップデートを開始します。"},
};

}  // namespace

TForm1::TForm1() : TForm(kForm1) {}

void TForm1::FormCreate() {
  SetLeft(ui::CentredOffset(ui::Screen.Width(), Width()));
  SetTop(ui::CentredOffset(ui::Screen.Height(), Height()));
  updater::InstallDir = updater::ReadInstallDir();
}

void TForm1::FormShow() {
  PaintBanner();
  // Without an install folder there is nothing to update: explain, look once
  // more (the player may have fixed it meanwhile), and end if still unknown.
  if (!updater::InstallDir.empty()) return;
  Form3->ShowModal();
  try {
    updater::InstallDir = updater::ReadInstallDir();
  } catch (...) {
    ui::Application.HandleException();
    Close();
    return;
  }
  if (updater::InstallDir.empty()) Close();
}

// A vertical blue gradient, bright at the top, with four lines of white text.
void TForm1::PaintBanner() {
  ui::TCanvas& canvas = Image1.Canvas();
  const int height = Image1.Description().height;
  const int width = Image1.Description().width;
  for (int row = 0; row < height; ++row) {
    const int blue = ((height - row) * 255) / height;
    canvas.Brush.SetColor(static_cast<ui::TColor>(blue) << 16);
    canvas.FillRect({0, row, width, row + 1});
  }
  canvas.Brush.SetStyle(ui::TBrushStyle::bsClear);
  canvas.Font.height = 16;
  canvas.Font.color = ui::clWhite;
  for (const BannerLine& line : kBannerLines)
    canvas.TextOut(line.x, line.y, line.text);
}

// The update: both buttons greyed at once and for good, so that it runs once.
void TForm1::Button1Click() {
  Button1.SetEnabled(false);
  Button3.SetEnabled(false);
  ui::Application.ProcessMessages();
  updater::UpdateGameFiles(updater::InstallDir);
  ui::ShowInformationBox(Handle(), L"アップデート完了しました", L"情報");
  Close();
}

void TForm1::Button3Click() {
  Close();
}
