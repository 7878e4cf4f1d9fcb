// The main window as the player sees it, at the display's scale: layout,
// banner pixels, keyboard; and laid out anew when it moves to a monitor of
// another scale.
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "gdi.h"
#include "text.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The window as designed at 96 DPI. Its outer size, frame included, stands
// for the client area that the system's frame at 96 DPI leaves.
constexpr SIZE kDesignedOuterSize{538, 291};
constexpr struct {
  const wchar_t* className;
  const wchar_t* text;
  int left, top, width, height;
  bool shown;  // before the update
} kControls[] = {
    {kImageClass, L"", 8, 8, 512, 193, true},
    {L"Button", kStartButtonCaption, 8, 216, 113, 33, true},
    {L"Button", kExitButtonCaption, 432, 216, 83, 33, true},
    {PROGRESS_CLASSW, L"", 137, 224, 279, 17, false},
};
constexpr SIZE kBannerSize{512, 193};

// The height of the character cell of the banner's lines (kBannerLines).
constexpr int kLineHeight = 16;

// The blue of row `row` in a banner `height` rows high: 255 at the top, down
// to 255 / height.
constexpr std::uint32_t GradientBlue(int row, int height) {
  return static_cast<std::uint32_t>((height - row) * 255 / height);
}
static_assert(GradientBlue(0, 193) == 255 && GradientBlue(1, 193) == 253 &&
                  GradientBlue(2, 193) == 252 && GradientBlue(96, 193) == 128 &&
                  GradientBlue(97, 193) == 126 && GradientBlue(192, 193) == 1,
              "the rows of the banner as designed");

// Two pixels of text differ: in a channel by more than Wine's 32-bit and
// 64-bit text rasterisers differ at the edges of smoothed glyphs (up to 20
// levels in a few pixels at 32-pixel characters). A character changed,
// added, moved or drawn at another size differs by far more: white against
// the blue of the gradient.
bool Differ(std::uint32_t shown, std::uint32_t expected) {
  constexpr int kRasterisersDiffer = 32;
  for (int shift = 0; shift < 24; shift += 8) {
    const int difference =
        static_cast<int>((shown >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(difference) > kRasterisersDiffer) return true;
  }
  return false;
}

// A 32-bit top-down bitmap with a DC that draws into it. Pixels are
// 0x00RRGGBB.
class Bitmap {
 public:
  explicit Bitmap(SIZE size) : width_(size.cx), height_(size.cy) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, width_, -height_, 1, 32, BI_RGB};
    void* bits = nullptr;
    bitmap_.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    dc_.Reset(CreateCompatibleDC(nullptr));
    SelectObject(dc_.Get(), bitmap_.Get());
    bits_ = static_cast<std::uint32_t*>(bits);
  }
  HDC Dc() const { return dc_.Get(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::uint32_t& Pixel(int x, int y) {
    GdiFlush();
    return bits_[y * width_ + x];
  }

 private:
  int width_, height_;
  ui::UniqueBitmap bitmap_;
  ui::UniqueMemoryDc dc_;
  std::uint32_t* bits_ = nullptr;
};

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

  // The window's client size: the design's, scaled.
  void ExpectClientAreaFor(int dpi) const {
    const SIZE frame = FrameAt(window_, 96);
    const SIZE client = driver::ClientSize(window_);
    EXPECT_EQ(client.cx, Scaled(kDesignedOuterSize.cx - frame.cx, dpi));
    EXPECT_EQ(client.cy, Scaled(kDesignedOuterSize.cy - frame.cy, dpi));
  }

  // Every control where the design puts it, scaled, and nothing else: the
  // progress bar there but hidden until the update.
  void ExpectControlsFor(int dpi) const {
    EXPECT_EQ(driver::Children(window_).size(), std::size(kControls));
    for (const auto& expected : kControls) {
      const std::string name = updater::win::WideToUtf8(expected.className);
      const HWND control = driver::Child(window_, expected.className, expected.text);
      ASSERT_TRUE(control) << name;
      EXPECT_EQ(driver::RectInParent(control),
                ScaledRect(expected.left, expected.top, expected.width, expected.height, dpi))
          << name << " " << updater::win::WideToUtf8(expected.text);
      EXPECT_EQ(IsWindowVisible(control) != FALSE, expected.shown) << name;
    }
  }

  // What the screen shows of the banner once it is painted at its size for
  // `dpi`: the control has that size, and the column at its right edge, where
  // no text reaches, follows the gradient over that height.
  Bitmap ShownBanner(int dpi) const {
    const SIZE size{Scaled(kBannerSize.cx, dpi), Scaled(kBannerSize.cy, dpi)};
    Bitmap banner(size);
    const auto capture = [&] {
      const POINT origin = driver::ClientOriginOnScreen(image_);
      const HDC screen = GetDC(nullptr);
      BitBlt(banner.Dc(), 0, 0, size.cx, size.cy, screen, origin.x, origin.y, SRCCOPY);
      ReleaseDC(nullptr, screen);
    };
    const bool painted = driver::WaitUntil(
        [&] {
          const SIZE shown = driver::ClientSize(image_);
          if (shown.cx != size.cx || shown.cy != size.cy) return false;
          capture();
          for (int row = 0; row < size.cy; ++row) {
            if (banner.Pixel(size.cx - 1, row) != GradientBlue(row, size.cy)) return false;
          }
          return true;
        },
        5s);
    EXPECT_TRUE(painted) << "no banner of " << size.cx << " x " << size.cy
                         << " following the gradient at its right edge";
    return banner;
  }

  // The banner at its size for `dpi`, never stretched: every row pure blue
  // across its whole width wherever there is no text, each as the gradient
  // over its height has it.
  void ExpectBannerGradientFor(int dpi) const {
    Bitmap banner = ShownBanner(dpi);
    EXPECT_EQ(driver::ClientSize(image_).cx, Scaled(kBannerSize.cx, dpi));
    EXPECT_EQ(driver::ClientSize(image_).cy, Scaled(kBannerSize.cy, dpi));
    for (int row = 0; row < banner.Height(); ++row) {
      const std::uint32_t expected = GradientBlue(row, banner.Height());
      EXPECT_EQ(banner.Pixel(banner.Width() - 1, row), expected) << "row " << row;
      EXPECT_EQ(banner.Pixel(0, row), expected) << "row " << row;
    }
  }

  // Each line as the same text drawn here, white in the banner's font at
  // `dpi` on the banner's own gradient, at the same place: any changed,
  // added, moved or wrongly sized character changes its pixels.
  void ExpectBannerTextFor(int dpi) const {
    Bitmap shown = ShownBanner(dpi);
    Bitmap expected({shown.Width(), shown.Height()});
    for (int row = 0; row < shown.Height(); ++row) {
      const std::uint32_t gradient = shown.Pixel(shown.Width() - 1, row);
      for (int x = 0; x < shown.Width(); ++x)
        expected.Pixel(x, row) = gradient;
    }
    const int lineHeight = Scaled(kLineHeight, dpi);
    const ui::UniqueFont font = WindowsFont(lineHeight);
    const ui::SelectedObject selected(expected.Dc(), font.Get());
    SetBkMode(expected.Dc(), TRANSPARENT);
    SetTextColor(expected.Dc(), RGB(255, 255, 255));
    for (const BannerLine& line : kBannerLines) {
      TextOutW(expected.Dc(), Scaled(line.x, dpi), Scaled(line.y, dpi), line.text,
               static_cast<int>(wcslen(line.text)));
    }

    // Every row of the banner: the lines' bands, and the gradient between them.
    const auto differingPixels = [&](int top, int bottom) {
      int differing = 0;
      for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < shown.Width(); ++x)
          differing += Differ(shown.Pixel(x, y), expected.Pixel(x, y));
      }
      return differing;
    };
    int bandsEnd = 0;
    for (const BannerLine& line : kBannerLines) {
      const int top = Scaled(line.y, dpi);
      EXPECT_EQ(differingPixels(bandsEnd, top), 0) << "above the line at y=" << top;
      EXPECT_EQ(differingPixels(top, top + lineHeight), 0)
          << "pixels of the line at y=" << top << ": " << updater::win::WideToUtf8(line.text);
      bandsEnd = top + lineHeight;
    }
    EXPECT_EQ(differingPixels(bandsEnd, shown.Height()), 0) << "below the last line";
  }

  std::optional<driver::Process> updater_;
  HWND window_ = nullptr;
  HWND image_ = nullptr;
};

// The look at the display's DPI; the end-to-end tests run these at every
// DPI of their table.
using MainWindowLookTest = MainWindowTest;

TEST_F(MainWindowLookTest, LayoutIsTheDesignAtTheDisplaysScale) {
  EXPECT_EQ(driver::Text(window_), kMainWindowCaption);
  const int dpi = DisplayDpi();
  ExpectClientAreaFor(dpi);
  // The system's frame at that DPI around it: at 96 DPI the design's outer size.
  const RECT outer = driver::WindowRect(window_);
  const SIZE client = driver::ClientSize(window_);
  const SIZE frame = FrameAt(window_, dpi);
  EXPECT_EQ(outer.right - outer.left, client.cx + frame.cx);
  EXPECT_EQ(outer.bottom - outer.top, client.cy + frame.cy);
  ExpectCentredOnScreen(window_);
  const LONG style = GetWindowLongW(window_, GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW) << "sizeable, system menu, min/max";
  ExpectControlsFor(dpi);
  for (const HWND control : driver::Children(window_))
    EXPECT_TRUE(IsWindowEnabled(control)) << updater::win::WideToUtf8(driver::Text(control));
}

TEST_F(MainWindowLookTest, BannerIsABlueGradientFallingRowByRow) {
  ExpectBannerGradientFor(DisplayDpi());
}

TEST_F(MainWindowLookTest, BannerTextIsTheFourLinesInTheBannerFont) {
  ExpectBannerTextFor(DisplayDpi());
}

// Moved to a monitor of another scale, the window takes the place the
// system suggests and lays itself out for that DPI, banner included; moved
// back, it is as it was.
TEST_F(MainWindowLookTest, MovedToAMonitorOfAnotherScaleItIsLaidOutForIt) {
  const int from = DisplayDpi();
  for (const int dpi : {NextDpi(from), from}) {
    SCOPED_TRACE(dpi);
    // The window's size at that DPI, centred on the screen.
    const SIZE frame = FrameAt(window_, dpi);
    const SIZE frame96 = FrameAt(window_, 96);
    const int width = Scaled(kDesignedOuterSize.cx - frame96.cx, dpi) + frame.cx;
    const int height = Scaled(kDesignedOuterSize.cy - frame96.cy, dpi) + frame.cy;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    const RECT suggested{left, top, left + width, top + height};
    ASSERT_TRUE(driver::SendDpiChanged(window_, dpi, suggested));
    EXPECT_EQ(driver::WindowRect(window_), suggested);
    ExpectControlsFor(dpi);
    ExpectBannerGradientFor(dpi);
    ExpectBannerTextFor(dpi);
  }
  ExpectClientAreaFor(from);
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
