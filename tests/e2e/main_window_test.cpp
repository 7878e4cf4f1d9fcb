// The main window as the player sees it: layout, banner pixels, keyboard.
#include "e2e_fixture.h"

namespace e2e {
namespace {

class MainWindowTest : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    updater_.emplace(Start());
    window_ = WaitForMainWindow(*updater_);
    image_ = driver::Child(window_, L"TImage");
    ASSERT_TRUE(image_);
  }
  void TearDown() override {
    if (window_ && updater_->Running()) {
      driver::CloseBox(window_);
      EXPECT_EQ(updater_->WaitForExit(), 0u);
    }
    UpdaterTest::TearDown();
  }

  COLORREF BannerPixel(int x, int y) const {
    const POINT origin = driver::ClientOriginOnScreen(image_);
    return driver::ScreenPixel(origin.x + x, origin.y + y);
  }

  static COLORREF ExpectedGradient(int row) { return RGB(0, 0, ((193 - row) * 255) / 193); }

  std::optional<driver::Process> updater_;
  HWND window_ = nullptr;
  HWND image_ = nullptr;
};

TEST_F(MainWindowTest, LayoutMatchesTheDesign) {
  EXPECT_EQ(driver::Text(window_), L"アップデーター");
  const RECT outer = driver::WindowRect(window_);
  EXPECT_EQ(outer.right - outer.left, 538);
  EXPECT_EQ(outer.bottom - outer.top, 291);
  ExpectCentredOnScreen(window_);
  const LONG style = GetWindowLongW(window_, GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW) << "sizeable, system menu, min/max";

  const struct {
    const wchar_t* className;
    const wchar_t* text;
    RECT rect;
  } controls[] = {
      {L"TImage", L"", {8, 8, 520, 201}},
      {L"Button", L"アップデート開始", {8, 216, 121, 249}},
      {L"Button", L"終了", {432, 216, 515, 249}},
  };
  const std::vector<HWND> children = driver::Children(window_);
  ASSERT_EQ(children.size(), std::size(controls));
  for (const auto& expected : controls) {
    const HWND control = driver::Child(window_, expected.className, expected.text);
    ASSERT_TRUE(control) << expected.text;
    EXPECT_EQ(driver::RectInParent(control), expected.rect) << expected.text;
    EXPECT_TRUE(IsWindowEnabled(control));
  }
}

TEST_F(MainWindowTest, BannerIsABlueGradientWithWhiteText) {
  // Column 505 holds no text on any row.
  ASSERT_TRUE(driver::WaitUntil([&] { return BannerPixel(505, 0) == ExpectedGradient(0); }))
      << "banner not painted";
  const struct {
    int row;
    int blue;
  } spotChecks[] = {{0, 255}, {1, 253}, {2, 252}, {96, 128}, {97, 126}, {192, 1}};
  for (const auto& check : spotChecks) {
    EXPECT_EQ(BannerPixel(505, check.row), RGB(0, 0, check.blue)) << "row " << check.row;
  }
  for (int row = 0; row < 193; ++row) {
    EXPECT_EQ(BannerPixel(505, row), ExpectedGradient(row)) << "row " << row;
  }
  // Each line of text shows white glyph pixels in its band.
  for (int lineTop : {10, 30, 50, 130}) {
    int white = 0;
    for (int y = lineTop; y < lineTop + 16; ++y) {
      for (int x = 10; x < 200; ++x) {
        const COLORREF pixel = BannerPixel(x, y);
        if (GetRValue(pixel) > 200 && GetGValue(pixel) > 200 && GetBValue(pixel) > 200) ++white;
      }
    }
    EXPECT_GT(white, 20) << "text line at y=" << lineTop;
  }
}

TEST_F(MainWindowTest, ResizingMovesNothing) {
  const HWND start = Button(window_, L"アップデート開始");
  const HWND exit = Button(window_, L"終了");
  const RECT imageRect = driver::RectInParent(image_);
  const RECT startRect = driver::RectInParent(start);
  const RECT exitRect = driver::RectInParent(exit);
  SetWindowPos(window_, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(driver::WaitUntil(
      [&] { return driver::WindowRect(window_).right - driver::WindowRect(window_).left == 900; }));
  EXPECT_EQ(driver::RectInParent(image_), imageRect);
  EXPECT_EQ(driver::RectInParent(start), startRect);
  EXPECT_EQ(driver::RectInParent(exit), exitRect);
  ShowWindowAsync(window_, SW_MAXIMIZE);
  ASSERT_TRUE(driver::WaitUntil([&] { return IsZoomed(window_) != FALSE; }));
  EXPECT_EQ(driver::RectInParent(start), startRect);
  EXPECT_EQ(driver::RectInParent(exit), exitRect);
}

TEST_F(MainWindowTest, StartButtonHasTheFocusAndTabMovesBetweenTheButtons) {
  const HWND start = Button(window_, L"アップデート開始");
  const HWND exit = Button(window_, L"終了");
  EXPECT_TRUE(driver::WaitUntil([&] { return driver::FocusedWindow(window_) == start; }));
  driver::PressKey(start, VK_TAB);
  EXPECT_TRUE(driver::WaitUntil([&] { return driver::FocusedWindow(window_) == exit; }));
  driver::PressKey(exit, VK_TAB);
  EXPECT_TRUE(driver::WaitUntil([&] { return driver::FocusedWindow(window_) == start; }));
}

}  // namespace
}  // namespace e2e
