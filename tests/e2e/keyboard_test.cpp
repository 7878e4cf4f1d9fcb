// The keyboard as a player uses it, with real key presses: Enter and Space
// press the focused button, which alone shows the default-button frame; Tab
// moves between the buttons; Escape does nothing, in either window.
#include "e2e_fixture.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

bool ShowsDefaultFrame(HWND button) {
  return (GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

bool IsPushedIn(HWND button) {
  return (driver::SendWithTimeout(button, BM_GETSTATE, 0, 0).value_or(0) & BST_PUSHED) != 0;
}

class KeyboardTest : public UpdaterTest {
 protected:
  struct MainWindow {
    HWND window = nullptr;
    HWND start = nullptr;
    HWND exit = nullptr;
  };
  // Waits for the main window and brings it to the front with the keyboard
  // focus on its start button (all null if it does not get there).
  MainWindow FocusedMainWindow(const driver::Process& updater) {
    const HWND window = WaitForMainWindow(updater);
    const HWND start = Button(window, kStartButtonCaption);
    if (!window || !start || !driver::FocusForKeys(window, start)) return {};
    return {window, start, Button(window, kExitButtonCaption)};
  }
  // Waits for the notice, brings it to the front and returns its button once
  // that has the keyboard focus (null if it does not get it).
  HWND FocusedNoticeButton(const driver::Process& updater) {
    const HWND notice = WaitForNotice(updater);
    const HWND button = driver::Child(notice, L"Button", kExitButtonCaption);
    return notice && button && driver::FocusForKeys(notice, button) ? button : nullptr;
  }
};

TEST_F(KeyboardTest, EnterOrSpaceOnTheStartButtonRunsTheUpdateOnce) {
  const struct {
    const char* name;
    WORD key;
  } keys[] = {{"Enter", VK_RETURN}, {"Space", VK_SPACE}};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    testing_support::WriteFileBytes(Exe(), oldExe_);
    testing_support::WriteFileBytes(Dat(), oldDat_);
    driver::Process updater = Start();
    const MainWindow main = FocusedMainWindow(updater);
    ASSERT_TRUE(main.window);
    EXPECT_TRUE(ShowsDefaultFrame(main.start));
    EXPECT_FALSE(ShowsDefaultFrame(main.exit));

    // The second press comes while the first one's update runs.
    driver::TypeKeys({key.key, key.key});
    const auto box = driver::WaitForMessageBox(updater);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, kCompletionText);
    EXPECT_FALSE(IsWindowEnabled(main.start));
    EXPECT_FALSE(IsWindowEnabled(main.exit));
    ExpectNewGameFiles();
    driver::PressMessageBoxButton(*box, L"OK");
    EXPECT_EQ(updater.WaitForExit(), 0u) << "a second completion box means a second run";
  }
}

TEST_F(KeyboardTest, DefaultFrameFollowsTheFocusAndEscapeDoesNothing) {
  driver::Process updater = Start();
  const MainWindow main = FocusedMainWindow(updater);
  ASSERT_TRUE(main.window);
  EXPECT_TRUE(ShowsDefaultFrame(main.start));

  // Keys are handled in the order pressed: once Tab has moved the focus,
  // Escape has been handled.
  driver::TypeKeys({VK_ESCAPE, VK_TAB});
  ASSERT_TRUE(driver::WaitUntil([&] { return driver::FocusedWindow(main.window) == main.exit; }));
  EXPECT_TRUE(IsWindowVisible(main.window));
  EXPECT_TRUE(IsWindowEnabled(main.start) && IsWindowEnabled(main.exit));
  EXPECT_FALSE(driver::FindTopLevel(updater.Id(), L"#32770")) << "Escape pressed a button";
  // The dialog manager moves the frame just after the focus.
  EXPECT_TRUE(driver::WaitUntil(
      [&] { return ShowsDefaultFrame(main.exit) && !ShowsDefaultFrame(main.start); }, 2s));

  {
    const driver::HeldKey shift(VK_SHIFT);
    driver::TypeKeys({VK_TAB});
  }
  ASSERT_TRUE(driver::WaitUntil([&] { return driver::FocusedWindow(main.window) == main.start; }));
  EXPECT_TRUE(driver::WaitUntil(
      [&] { return ShowsDefaultFrame(main.start) && !ShowsDefaultFrame(main.exit); }, 2s));

  // Enter presses the exit button once it has the focus.
  driver::TypeKeys({VK_TAB, VK_RETURN});
  EXPECT_EQ(updater.WaitForExit(), 0u);
  ExpectOldGameFiles();
}

TEST_F(KeyboardTest, NoticeIgnoresEscapeAndItsButtonAnswersEnter) {
  RemoveGameRegistry();
  {
    SCOPED_TRACE("Escape");
    driver::Process updater = Start();
    const HWND button = FocusedNoticeButton(updater);
    ASSERT_TRUE(button);
    EXPECT_TRUE(ShowsDefaultFrame(button));
    driver::TypeKeys({VK_ESCAPE});
    {
      // Space held on the button: once it shows itself pushed in, Escape has
      // been handled. Letting go of Space then presses it.
      const driver::HeldKey space(VK_SPACE);
      ASSERT_TRUE(driver::WaitUntil([&] { return IsPushedIn(button); }));
      EXPECT_TRUE(IsWindowVisible(GetParent(button))) << "Escape closed the notice";
    }
    EXPECT_EQ(updater.WaitForExit(), 0u);
  }
  {
    SCOPED_TRACE("Enter");
    driver::Process updater = Start();
    const HWND button = FocusedNoticeButton(updater);
    ASSERT_TRUE(button);
    EXPECT_TRUE(ShowsDefaultFrame(button));
    driver::TypeKeys({VK_RETURN});
    EXPECT_EQ(updater.WaitForExit(), 0u);
  }
  ExpectOldGameFiles();
}

}  // namespace
}  // namespace e2e
