// The setting of every end-to-end test: a game folder with the old game
// files, the registry value naming it, and the updater built beside the tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "driver.h"
#include "error_texts.h"
#include "expected_names.h"
#include "gdi.h"
#include "test_files.h"
#include "unique_handle.h"

// Rectangles compared and printed in test expectations.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
  return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace e2e {

using testing_support::Bytes;

// The names the program uses and the window classes, captions and texts it
// shows, as the tests expect them.
using namespace expected;

// A step that the rest of a test depends on failed (the updater did not
// start, a window or button it needs is missing): the test stops there
// instead of waiting for what can no longer come. Thrown by the fixture's
// steps; GoogleTest reports the text as the test's failure.
class StepFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws StepFailed: what failed, and what the program shows or how it ended.
[[noreturn]] void FailStep(const std::string& what, const driver::Process& process);

// The build whose programs the tests start (the 64-bit one or the 32-bit
// one): its bin folder.
void SetProgramsFolder(const std::filesystem::path& folder);

// Sets an environment variable, inherited by the programs the test starts,
// for the lifetime of this object.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    SetEnvironmentVariableW(name, value);
  }
  ~ScopedEnvironmentVariable() { SetEnvironmentVariableW(name_, nullptr); }
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  const wchar_t* name_;
};

// The test build of the updater that fails where UPDATER_FAULT says
// (building-windows, painting-banner); its error box's caption.
inline constexpr wchar_t kFaultsProgram[] = L"UpdaterFaults.exe";
inline constexpr wchar_t kFaultsTitle[] = L"Updaterfaults";

// A test build's signals (support/test_build_signals.h), made before the
// update starts: its stop midway, when UPDATER_FAULT names pause-midway, and
// whether a hold on a file met the update.
class TestBuildSignals {
 public:
  explicit TestBuildSignals(const driver::Process& updater);
  // Waits until the update has stopped midway; false when it does not.
  bool WaitUntilPaused(std::chrono::milliseconds timeout = driver::kTimeout) const;
  void Resume() const;
  bool HoldMet() const;

 private:
  updater::win::UniqueObject paused_, resume_, holdMet_;
};

// A failure's text (error_texts.h) as the error box shows it, with the full
// stop the box appends where the text has none.
std::wstring InErrorBox(std::string_view message);

// Expects the window's outer rectangle centred on the primary display.
void ExpectCentredOnScreen(HWND window);

// The display's DPI in this run (--dpi, 96 when not given; checked against
// the system's at start), and the one after it in the table of DPIs the
// tests run at, after the last the first.
int DisplayDpi();
void SetDisplayDpi(int dpi);
int NextDpi(int dpi);

// A length designed at 96 DPI, at `dpi`, rounded as the system's MulDiv
// rounds (halves away from zero).
inline int Scaled(int designed, int dpi) {
  return MulDiv(designed, dpi, 96);
}
// A control's place as designed at 96 DPI, in its parent's client area at
// `dpi`: left, top, width and height each scaled.
RECT ScaledRect(int left, int top, int width, int height, int dpi);
// The system's frame around the client area of a window with `window`'s
// styles at `dpi`: its outer size less its client size.
SIZE FrameAt(HWND window, int dpi);
// The typeface of every text the windows draw ("ＭＳ Ｐゴシック", Shift_JIS) at
// `height` pixels, as CreateFont takes it (negative: the character height;
// positive: the character cell's).
ui::UniqueFont WindowsFont(int height);
// The size of `text` in the windows' font (characters 12 pixels high at 96
// DPI) at `dpi`.
SIZE TextSizeInWindowFont(const wchar_t* text, int dpi);

std::wstring ProgramPath(const std::wstring& name);  // a program of the build under test
Bytes SampleFile(const std::wstring& name);          // <build>/samples/<name>

// The window of the program's task-bar entry (class TApplication, of no
// size, found also while it is hidden); null when there is none.
HWND ApplicationWindow(const driver::Process& updater);

// A button of the main window or the notice; throws StepFailed, naming the
// buttons there are, when it has none with this caption.
HWND Button(HWND window, const wchar_t* caption);

// The game's registry value, in the test prefix's current user.
void SetGameDir(const std::wstring& folder);
void SetGameDirRaw(DWORD type, const void* data, DWORD size);
void RemoveGameRegistry();

// Every test has folders of its own: the game folder that the registry
// names, and the updater's current folder, which nothing may be written to.
// Whatever a test leaves there goes with it.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::wstring Exe() const { return folder_.File(kExeFile); }
  std::wstring Dat() const { return folder_.File(kDatFile); }

  // Starts a program in the test's current folder (or in `currentFolder`).
  // The steps below throw StepFailed when they fail.
  driver::Process Start(const std::wstring& program = ProgramPath(L"Updater.exe"),
                        const std::wstring& arguments = L"",
                        std::optional<int> showCommand = std::nullopt,
                        const std::optional<std::filesystem::path>& currentFolder = std::nullopt);
  HWND WaitForMainWindow(const driver::Process& process);
  HWND WaitForNotice(const driver::Process& process);
  // Presses start and returns the message box that follows.
  driver::MessageBoxContents PressStart(const driver::Process& updater, HWND mainWindow);
  // Presses start, accepts the completion box, and expects the program to
  // end with code 0 with the new game files in place.
  void UpdateToTheEnd(driver::Process& updater, HWND mainWindow);

  void ExpectOldGameFiles();
  void ExpectNewGameFiles();

  testing_support::TempFolder folder_;
  testing_support::TempFolder currentFolder_;
  const Bytes oldExe_ = SampleFile(L"TORUMIKA-1.0.exe");
  const Bytes oldDat_ = SampleFile(L"kv_data-1.0.kvb");
  const Bytes newExe_ = SampleFile(L"TORUMIKA-1.1.exe");
  const Bytes newDat_ = SampleFile(L"kv_data-1.1.kvb");
};

}  // namespace e2e
