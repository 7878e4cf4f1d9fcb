// The install-folder notice as the player sees it at the display's scale:
// its frame, place and layout; the end-to-end tests run it at 96 DPI and at
// every other DPI of their table.
#include "e2e_fixture.h"
#include "text.h"

namespace e2e {
namespace {

class NoticeLookTest : public UpdaterTest {};

TEST_F(NoticeLookTest, LayoutIsTheDesignAtTheDisplaysScale) {
  RemoveGameRegistry();
  driver::Process updater = Start();
  const HWND notice = WaitForNotice(updater);
  const int dpi = DisplayDpi();

  // The designed client area, scaled, in the system's frame at that DPI.
  const SIZE client = driver::ClientSize(notice);
  EXPECT_EQ(client.cx, Scaled(418, dpi));
  EXPECT_EQ(client.cy, Scaled(122, dpi));
  const RECT outer = driver::WindowRect(notice);
  const SIZE frame = FrameAt(notice, dpi);
  EXPECT_EQ(outer.right - outer.left, client.cx + frame.cx);
  EXPECT_EQ(outer.bottom - outer.top, client.cy + frame.cy);
  ExpectCentredOnScreen(notice);
  const LONG style = GetWindowLongW(notice, GWL_STYLE);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) << "dialog frame";
  EXPECT_TRUE(style & WS_SYSMENU) << "close box";

  // Each label at its designed place, scaled, as large as its text in the
  // window font at that DPI; the button at its designed bounds, scaled.
  const struct {
    const wchar_t* text;
    int left, top;
  } labels[] = {{kNoticeFirstLine, 8, 16}, {kNoticeSecondLine, 8, 32}};
  for (const auto& expected : labels) {
    const HWND label = driver::Child(notice, L"Static", expected.text);
    ASSERT_TRUE(label) << updater::win::WideToUtf8(expected.text);
    const SIZE text = TextSizeInWindowFont(expected.text, dpi);
    const int left = Scaled(expected.left, dpi);
    const int top = Scaled(expected.top, dpi);
    EXPECT_EQ(driver::RectInParent(label), (RECT{left, top, left + text.cx, top + text.cy}))
        << updater::win::WideToUtf8(expected.text);
  }
  EXPECT_EQ(driver::RectInParent(Button(notice, kExitButtonCaption)),
            ScaledRect(320, 72, 81, 33, dpi));

  driver::Click(Button(notice, kExitButtonCaption));
  EXPECT_EQ(updater.WaitForExit(), 0u);
  ExpectOldGameFiles();
}

}  // namespace
}  // namespace e2e
