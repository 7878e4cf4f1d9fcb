// The main window as the player sees it: layout, banner pixels, keyboard.
#include <cstdint>
#include <string>

#include "e2e_fixture.h"
#include "gdi.h"
#include "text.h"

namespace e2e {
namespace {

constexpr int kBannerWidth = 512;
constexpr int kBannerHeight = 193;

// A 32-bit top-down bitmap of the banner's size, with a DC that draws into
// it. Pixels are 0x00RRGGBB.
class BannerBitmap {
 public:
  BannerBitmap() {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, kBannerWidth, -kBannerHeight, 1, 32, BI_RGB};
    void* bits = nullptr;
    bitmap_.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    dc_.Reset(CreateCompatibleDC(nullptr));
    SelectObject(dc_.Get(), bitmap_.Get());
    bits_ = static_cast<std::uint32_t*>(bits);
  }
  HDC Dc() const { return dc_.Get(); }
  std::uint32_t& Pixel(int x, int y) {
    GdiFlush();
    return bits_[y * kBannerWidth + x];
  }

 private:
  ui::UniqueBitmap bitmap_;
  ui::UniqueMemoryDc dc_;
  std::uint32_t* bits_ = nullptr;
};

// The banner's four lines of text, each at the top-left corner of its first
// character cell.
struct BannerLine {
  int x, y;
  const wchar_t* text;
};
constexpr BannerLine kBannerLines[] = {
    {10, 10, L"『TORUMIKA』を"},
    {10, 30, L"お買い求めいただき、まことにありがとうございます。"},
    {10, 50, L"このプログラムは、Windows Vista に暫定対応するためのパッチです。"},
    {10, 130, L"[アップデート開始] ボタンで自動的にアップデートを開始します。"},
};
constexpr int kLineHeight = 16;  // the font's cell height

class MainWindowTest : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    updater_.emplace(Start());
    window_ = WaitForMainWindow(*updater_);
    image_ = driver::Child(window_, kImageClass);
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

  // What the screen shows of the banner.
  void CaptureBanner(BannerBitmap& banner) const {
    const POINT origin = driver::ClientOriginOnScreen(image_);
    const HDC screen = GetDC(nullptr);
    BitBlt(banner.Dc(), 0, 0, kBannerWidth, kBannerHeight, screen, origin.x, origin.y, SRCCOPY);
    ReleaseDC(nullptr, screen);
  }

  std::optional<driver::Process> updater_;
  HWND window_ = nullptr;
  HWND image_ = nullptr;
};

TEST_F(MainWindowTest, LayoutMatchesTheDesign) {
  EXPECT_EQ(driver::Text(window_), kMainWindowCaption);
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
      {kImageClass, L"", {8, 8, 520, 201}},
      {L"Button", kStartButtonCaption, {8, 216, 121, 249}},
      {L"Button", kExitButtonCaption, {432, 216, 515, 249}},
  };
  // What the player sees before the update: nothing else.
  std::vector<HWND> shown = driver::Children(window_);
  std::erase_if(shown, [](HWND child) { return !IsWindowVisible(child); });
  ASSERT_EQ(shown.size(), std::size(controls));
  for (const auto& expected : controls) {
    const HWND control = driver::Child(window_, expected.className, expected.text);
    ASSERT_TRUE(control) << expected.text;
    EXPECT_EQ(driver::RectInParent(control), expected.rect) << expected.text;
    EXPECT_TRUE(IsWindowEnabled(control));
  }
}

TEST_F(MainWindowTest, BannerIsABlueGradientFallingRowByRow) {
  // Column 505 holds no text on any row.
  ASSERT_TRUE(driver::WaitUntil([&] { return BannerPixel(505, 0) == RGB(0, 0, 255); }))
      << "banner not painted";
  const struct {
    int row;
    int blue;
  } spotChecks[] = {{0, 255}, {1, 253}, {2, 252}, {96, 128}, {97, 126}, {192, 1}};
  for (const auto& check : spotChecks) {
    EXPECT_EQ(BannerPixel(505, check.row), RGB(0, 0, check.blue)) << "row " << check.row;
  }
  // Pure blue on every row, each darker than the one above, across the
  // whole width wherever there is no text.
  BannerBitmap banner;
  CaptureBanner(banner);
  for (int row = 0; row < kBannerHeight; ++row) {
    const std::uint32_t colour = banner.Pixel(505, row);
    EXPECT_EQ(colour & 0xFFFF00, 0u) << "row " << row;
    if (row > 0) {
      EXPECT_LT(colour, banner.Pixel(505, row - 1)) << "row " << row;
    }
    EXPECT_EQ(banner.Pixel(0, row), colour) << "row " << row;
    EXPECT_EQ(banner.Pixel(kBannerWidth - 1, row), colour) << "row " << row;
  }
}

// Each line as the same text drawn here, white in the window's banner font
// on the banner's own gradient, at the same place: any changed, added or
// moved character changes its pixels.
TEST_F(MainWindowTest, BannerTextIsTheFourLinesInTheBannerFont) {
  ASSERT_TRUE(driver::WaitUntil([&] { return BannerPixel(505, 0) == RGB(0, 0, 255); }))
      << "banner not painted";
  BannerBitmap shown;
  CaptureBanner(shown);

  BannerBitmap expected;
  for (int row = 0; row < kBannerHeight; ++row) {
    const std::uint32_t gradient = shown.Pixel(505, row);
    for (int x = 0; x < kBannerWidth; ++x)
      expected.Pixel(x, row) = gradient;
  }
  const ui::UniqueFont font(CreateFontW(
      kLineHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"ＭＳ Ｐゴシック"));
  const ui::SelectedObject selected(expected.Dc(), font.Get());
  SetBkMode(expected.Dc(), TRANSPARENT);
  SetTextColor(expected.Dc(), RGB(255, 255, 255));
  for (const BannerLine& line : kBannerLines) {
    TextOutW(expected.Dc(), line.x, line.y, line.text, static_cast<int>(wcslen(line.text)));
  }

  // Every row of the banner: the lines' bands, and the gradient between them.
  const auto differingPixels = [&](int top, int bottom) {
    int differing = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < kBannerWidth; ++x)
        differing += shown.Pixel(x, y) != expected.Pixel(x, y);
    }
    return differing;
  };
  int bandsEnd = 0;
  for (const BannerLine& line : kBannerLines) {
    EXPECT_EQ(differingPixels(bandsEnd, line.y), 0) << "above the line at y=" << line.y;
    EXPECT_EQ(differingPixels(line.y, line.y + kLineHeight), 0)
        << "pixels of the line at y=" << line.y << ": " << updater::win::WideToUtf8(line.text);
    bandsEnd = line.y + kLineHeight;
  }
  EXPECT_EQ(differingPixels(bandsEnd, kBannerHeight), 0) << "below the last line";
}

TEST_F(MainWindowTest, ResizingMovesNothing) {
  const HWND start = Button(window_, kStartButtonCaption);
  const HWND exit = Button(window_, kExitButtonCaption);
  const RECT imageRect = driver::RectInParent(image_);
  const RECT startRect = driver::RectInParent(start);
  const RECT exitRect = driver::RectInParent(exit);
  SetWindowPos(window_, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(driver::WaitUntil(
      [&] { return driver::WindowRect(window_).right - driver::WindowRect(window_).left == 900; }));
  EXPECT_EQ(driver::RectInParent(image_), imageRect);
  EXPECT_EQ(driver::RectInParent(start), startRect);
  EXPECT_EQ(driver::RectInParent(exit), exitRect);
  const RECT resized = driver::WindowRect(window_);
  ShowWindowAsync(window_, SW_MAXIMIZE);
  // The maximised style is set before the window moves: wait for the move.
  ASSERT_TRUE(driver::WaitUntil(
      [&] { return IsZoomed(window_) != FALSE && !(driver::WindowRect(window_) == resized); }));
  EXPECT_EQ(driver::RectInParent(start), startRect);
  EXPECT_EQ(driver::RectInParent(exit), exitRect);
}

TEST_F(MainWindowTest, StartButtonHasTheFocusAndTabMovesBetweenTheButtons) {
  const HWND start = Button(window_, kStartButtonCaption);
  const HWND exit = Button(window_, kExitButtonCaption);
  EXPECT_TRUE(driver::WaitUntil([&] { return driver::FocusedWindow(window_) == start; }));
  driver::PressKey(start, VK_TAB);
  EXPECT_TRUE(driver::WaitUntil([&] { return driver::FocusedWindow(window_) == exit; }));
  driver::PressKey(exit, VK_TAB);
  EXPECT_TRUE(driver::WaitUntil([&] { return driver::FocusedWindow(window_) == start; }));
}

}  // namespace
}  // namespace e2e
