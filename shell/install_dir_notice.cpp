#include "install_dir_notice.h"

#include "screen.h"

namespace {

const ui::FormDescription kNoticeForm = {
    .className = L"TForm3",
    .caption = L"インストール先を指定してください",
    .borderStyle = ui::BorderStyle::Dialog,
    .width = 418,
    .height = 122,
    .sizeIsClientArea = true,
};

}  // namespace

// One sentence in two lines: the installation did not complete properly, the
// drive layout changed or the like, so the install folder cannot be found.
InstallDirNotice::InstallDirNotice(ui::Application& application) : Form(application, kNoticeForm) {
  AddLabel(8, 16, L"インストールが正常に行われていないか、ドライブ構成が変更されたなどの理由");
  AddLabel(8, 32, L"でインストール先フォルダを特定できません");
  AddButton({320, 72, 81, 33}, L"終了", [this] { Close(); });
}

// Centred on the primary display at every show.
void InstallDirNotice::OnShow() {
  ui::CentreOnScreen(Handle());
}
