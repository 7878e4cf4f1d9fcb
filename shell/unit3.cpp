#include "unit3.h"

TForm3* Form3 = nullptr;

namespace {

using ui::ControlKind;
using ui::Handler;
using ui::kNotInTabOrder;

const ui::ControlDescription kControls[] = {
    {ControlKind::Label, L"Label1", 8, 16, 399, 12,
     L"インストールが正常に行われていないか、ドライブ構成が変更されたなどの理由", kNotInTabOrder,
     nullptr},
    {ControlKind::Label, L"Label2", 8, 32, 219, 12, L"でインストール先フォルダを特定できません",
     kNotInTabOrder, nullptr},
    {ControlKind::Button, L"Button3", 320, 72, 81, 33, L"終了", 0,
     &Handler<TForm3, &TForm3::Button3Click>},
};

const ui::FormDescription kForm3 = {
    .className = L"TForm3",
    .caption = L"インストール先を指定してください",
    .borderStyle = ui::TBorderStyle::bsDialog,
    .left = 1074,
    .top = 381,
    .width = 418,
    .height = 122,
    .sizeIsClientArea = true,
    .font = {L"ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET},
    .controls = kControls,
    .onCreate = nullptr,
    .onShow = &Handler<TForm3, &TForm3::FormShow>,
};

}  // namespace

TForm3::TForm3() : TForm(kForm3) {}

// Centred on the primary display at every show, whatever the designed position.
void TForm3::FormShow() {
  SetLeft(ui::CentredOffset(ui::Screen.Width(), Width()));
  SetTop(ui::CentredOffset(ui::Screen.Height(), Height()));
}

void TForm3::Button3Click() {
  Close();
}
