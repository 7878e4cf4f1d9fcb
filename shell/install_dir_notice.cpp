#include "install_dir_notice.h"

#include "screen.h"
#include "visible_names.h"

namespace {

const ui::FormDescription kNoticeForm = {
    .className = visible::kNoticeClass,
    .caption = visible::kNoticeCaption,
    .borderStyle = ui::BorderStyle::Dialog,
    .width = 418,
    .height = 122,
    .sizeIsClientArea = true,
    .fontName = visible::kFontName,
    .fontHeight = -12,
};

}  // namespace

InstallDirNotice::InstallDirNotice(ui::Application& application) : Form(application, kNoticeForm) {
  AddLabel(8, 16, visible::kNoticeFirstLine);
  AddLabel(8, 32, visible::kNoticeSecondLine);
  AddButton({320, 72, 81, 33}, visible::kExitButtonCaption, [this] { Close(); });
}

// Centred on the primary display at every show.
void InstallDirNotice::OnShow() {
  ui::CentreOnScreen(Handle());
}
