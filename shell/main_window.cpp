#include "main_window.h"

#include <commctrl.h>

#include <exception>
#include <string_view>

#include "gdi.h"
#include "install_dir_notice.h"
#include "message_boxes.h"
#include "read_install_dir.h"
#include "screen.h"
#include "visible_names.h"
#include "window_fault_points.h"

namespace {

const ui::FormDescription kMainForm = {
    .className = visible::kMainWindowClass,
    .caption = visible::kMainWindowCaption,
    .borderStyle = ui::BorderStyle::Sizeable,
    .width = 538,
    .height = 291,
    .sizeIsClientArea = false,
    .fontName = visible::kFontName,
    .fontHeight = -12,
};

// Keys pressed while the update ran were meant for greyed buttons, or to
// close the program: they must not answer the box that ends the update
// before the player has seen it (the update's last message goes ahead of
// them in the queue).
void DiscardWaitingKeys() {
  MSG key;
  while (PeekMessageW(&key, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
  }
}

// A themed bar moves forward gradually but backward at once: stepping back
// from one past the end shows it full at once, not after the box that follows.
void FillAtOnce(HWND bar, int range) {
  SendMessageW(bar, PBM_SETRANGE32, 0, range + 1);
  SendMessageW(bar, PBM_SETPOS, range + 1, 0);
  SendMessageW(bar, PBM_SETPOS, range, 0);
  SendMessageW(bar, PBM_SETRANGE32, 0, range);
}

}  // namespace

MainWindow::MainWindow(ui::Application& application, InstallDirNotice& notice)
    : Form(application, kMainForm),
      notice_(notice),
      banner_(*this, visible::kImageClass, {8, 8, 512, 193}),
      startButton_(
          AddButton({8, 216, 113, 33}, visible::kStartButtonCaption, [this] { OnStartPressed(); })),
      exitButton_(AddButton({432, 216, 83, 33}, visible::kExitButtonCaption, [this] { Close(); })),
      // The empty part of the button row, 16 pixels clear of either button,
      // centred on them in height.
      progressBar_(AddProgressBar({137, 224, 279, 17}, BackgroundUpdate::kProgressRange)) {
  // Centred on the primary display before it is first shown; then the
  // install folder, which a failure to read leaves unknown.
  RunGuarded([this] {
    ui::CentreOnScreen(Handle());
    installDir_ = updater::ReadInstallDir();
  });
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
      HandleException();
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

// A vertical blue gradient, bright at the top, with four lines of white text,
// drawn at the banner's size for the window's DPI.
void MainWindow::PaintBanner() {
  CheckFaultPoint(WindowFaultPoint::PaintingBanner);
  const HDC dc = banner_.BitmapDc();
  const SIZE size = banner_.Size();
  // Pure blue, one row at a time: 255 in the top row down to 255 / height.
  const auto rowBrush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
  for (int row = 0; row < size.cy; ++row) {
    SetDCBrushColor(dc, RGB(0, 0, ((size.cy - row) * 255) / size.cy));
    const RECT line{0, row, size.cx, row + 1};
    FillRect(dc, &line, rowBrush);
  }
  // The text in a font with 16-pixel character cells at 96 DPI, with no
  // background: the gradient shows between the glyphs.
  const ui::UniqueFont font = ui::CreateShiftJisFont(visible::kFontName, Scaled(16));
  const ui::SelectedObject selected(dc, font.Get());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  for (const visible::BannerLine& line : visible::kBannerLines) {
    const std::wstring_view text = line.text;
    ExtTextOutW(dc, Scaled(line.x), Scaled(line.y), 0, nullptr, text.data(),
                static_cast<UINT>(text.size()), nullptr);
  }
}

void MainWindow::OnDpiChanged() {
  PaintBanner();
}

// The update: both buttons greyed at once and for good, so that it runs
// once. It runs off the window's thread, which only shows its progress, and
// until it has finished nothing closes the program.
void MainWindow::OnStartPressed() {
  // Before the show-time check (a minimised start not yet brought back) the
  // folder may be unknown, and the files would land in the current folder.
  if (!installDirChecked_ || update_) return;
  EnableWindow(startButton_, FALSE);
  EnableWindow(exitButton_, FALSE);
  update_.emplace(Handle(), installDir_);
  PreventClosing(visible::kShutdownBlockReason);
  ShowWindow(progressBar_, SW_SHOW);
  taskbarProgress_.emplace(App().Handle());
}

void MainWindow::OnAppMessage(UINT message, WPARAM wParam, LPARAM) {
  if (!update_) return;
  switch (message) {
    case BackgroundUpdate::kProgressMessage:
      ShowProgress(static_cast<int>(wParam));
      break;
    case BackgroundUpdate::kFinishedMessage:
      OnUpdateFinished();
      break;
    default:
      break;
  }
}

void MainWindow::ShowProgress(int position) {
  SendMessageW(progressBar_, PBM_SETPOS, position, 0);
  taskbarProgress_->Show(position, BackgroundUpdate::kProgressRange);
}

// Done: the full bar, the completion box, the end. Failed: the bar goes, and
// the failure reaches the error box as any handler's does.
void MainWindow::OnUpdateFinished() {
  const std::exception_ptr failure = update_->Finish();
  update_.reset();
  DiscardWaitingKeys();
  AllowClosing();
  if (failure) {
    ShowWindow(progressBar_, SW_HIDE);
    taskbarProgress_.reset();
    std::rethrow_exception(failure);
  }
  FillAtOnce(progressBar_, BackgroundUpdate::kProgressRange);
  taskbarProgress_->Show(BackgroundUpdate::kProgressRange, BackgroundUpdate::kProgressRange);
  ui::ShowInformationBox(Handle(), visible::kCompletionText, visible::kCompletionCaption);
  Close();
}
