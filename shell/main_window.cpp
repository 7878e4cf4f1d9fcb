#include "main_window.h"

#include "fault_points.h"
#include "read_install_dir.h"
#include "install_dir_notice.h"
#include "message_boxes.h"
#include "screen.h"
#include "update_sequence.h"

namespace {

const ui::FormDescription kMainForm = {
    .className = L"TForm1",
    .caption = L"アップデーター",
    .borderStyle = ui::BorderStyle::Sizeable,
    .left = 585,
    .top = 1026,
    .width = 538,
    .height = 291,
    .sizeIsClientArea = false,
    .font = {L"ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET},
};

struct BannerLine {
  int x, y;
  const wchar_t* text;
};

// Thanks for buying the game; this program is a patch for provisional
// Windows Vista support; the start button begins the update.
const BannerLine kBannerLines[] = {
    {10, 10, L"『TORUMIKA』を"},
    {10, 30, L"お買い求めいただき、まことにありがとうございます。"},
    {10, 50, L"このプログラムは、Windows Vista に暫定対応するためのパッチです。"},
    {10, 130, L"[アップデート開始] ボタンで自動的にアップデートを開始します。"},
};

}  // namespace

MainWindow::MainWindow(ui::Application& application, InstallDirNotice& notice)
    : Form(application, kMainForm),
      notice_(notice),
      banner_(*this, {8, 8, 512, 193}),
      startButton_(*this, {8, 216, 113, 33}, L"アップデート開始", [this] { OnStartClick(); }),
      exitButton_(*this, {432, 216, 83, 33}, L"終了", [this] { Close(); }) {}

void MainWindow::OnCreate() {
  ui::CentreOnScreen(Handle());
  installDir_ = updater::ReadInstallDir();
}

void MainWindow::OnShow() {
  // A banner that cannot be painted is reported, but must not keep the
  // install folder from being checked.
  RunGuarded([this] { PaintBanner(); });
  CheckInstallDir();
}

// Without an install folder there is nothing to update: explain, look once
// more (the player may have fixed it meanwhile), and end if still unknown.
void MainWindow::CheckInstallDir() {
  if (installDir_.empty()) {
    notice_.ShowModal();
    try {
      installDir_ = updater::ReadInstallDir();
    } catch (...) {
      App().HandleException();
      Close();
      return;
    }
    if (installDir_.empty()) {
      Close();
      return;
    }
  }
  installDirChecked_ = true;
}

// A vertical blue gradient, bright at the top, with four lines of white text.
void MainWindow::PaintBanner() {
  CheckFaultPoint(FaultPoint::PaintingBanner);
  ui::Canvas& canvas = banner_.GetCanvas();
  const int height = banner_.Height();
  const int width = banner_.Width();
  for (int row = 0; row < height; ++row) {
    const int blue = ((height - row) * 255) / height;
    canvas.brush.SetColor(static_cast<ui::Color>(blue) << 16);
    canvas.FillRect({0, row, width, row + 1});
  }
  canvas.brush.SetStyle(ui::BrushStyle::Clear);
  canvas.font.height = 16;
  canvas.font.color = ui::clWhite;
  for (const BannerLine& line : kBannerLines)
    canvas.TextOut(line.x, line.y, line.text);
}

// The update: both buttons greyed at once and for good, so that it runs once.
void MainWindow::OnStartClick() {
  // Before the show-time check (a minimised start not yet brought back) the
  // folder may be unknown, and the files would land in the current folder.
  if (!installDirChecked_) return;
  startButton_.SetEnabled(false);
  exitButton_.SetEnabled(false);
  App().ProcessMessages();
  updater::UpdateGameFiles(installDir_);
  ui::ShowInformationBox(Handle(), L"アップデート完了しました", L"情報");
  Close();
}
