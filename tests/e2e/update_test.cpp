// The update as the player runs it: start button, completion box, failures,
// and the notice dialog when the install folder is unknown.
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "e2e_fixture.h"
#include "scanner_stand_in.h"
#include "text.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

class UpdateTest : public UpdaterTest {
 protected:
  // Starts the updater and presses its start button.
  driver::Process StartAndPressStart(HWND* mainWindow = nullptr) {
    driver::Process updater = Start();
    const HWND window = WaitForMainWindow(updater);
    if (mainWindow) *mainWindow = window;
    driver::Click(Button(window, kStartButtonCaption));
    return updater;
  }

  // After a failure: the error box with this text, then the window stays up
  // with both buttons greyed, and the exit button does nothing; the close box
  // ends the program with code 0.
  void ExpectFailureShown(driver::Process& updater, HWND window,
                          const driver::MessageBoxContents& box, const std::wstring& text) {
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, L"Updater");
    EXPECT_EQ(box.buttons, std::vector<std::wstring>{L"OK"});
    driver::PressMessageBoxButton(box, L"OK");
    ASSERT_TRUE(driver::WaitUntil([&] { return !driver::FindTopLevel(updater.Id(), L"#32770"); }));
    const HWND start = Button(window, kStartButtonCaption);
    const HWND exit = Button(window, kExitButtonCaption);
    EXPECT_FALSE(IsWindowEnabled(start));
    EXPECT_FALSE(IsWindowEnabled(exit));
    driver::ClickAndWait(exit);
    driver::ClickAndWait(start);
    EXPECT_TRUE(updater.Running()) << "a greyed button ended the program";
    EXPECT_FALSE(driver::FindTopLevel(updater.Id(), L"#32770")) << "a greyed button ran the update";
    driver::CloseBox(window);
    EXPECT_EQ(updater.WaitForExit(), 0u);
  }

  static std::wstring CreateError(const std::wstring& path) {
    return InErrorBox(error_texts::CreateError(updater::win::WideToUtf8(path)));
  }
};

TEST_F(UpdateTest, NormalRunReplacesBothFilesAndReportsCompletion) {
  const struct {
    const char* how;
    void (*dismiss)(const driver::MessageBoxContents& box);
  } dismissals[] = {
      {"OK",
       [](const driver::MessageBoxContents& box) { driver::PressMessageBoxButton(box, L"OK"); }},
      {"Enter",
       [](const driver::MessageBoxContents& box) { driver::PressKey(box.window, VK_RETURN); }},
      {"Esc",
       [](const driver::MessageBoxContents& box) { driver::PressKey(box.window, VK_ESCAPE); }},
      {"close box", [](const driver::MessageBoxContents& box) { driver::CloseBox(box.window); }},
  };
  for (const auto& dismissal : dismissals) {
    SCOPED_TRACE(dismissal.how);
    testing_support::WriteFileBytes(Exe(), oldExe_);
    testing_support::WriteFileBytes(Dat(), oldDat_);
    HWND window = nullptr;
    driver::Process updater = StartAndPressStart(&window);
    const auto box = driver::WaitForMessageBox(updater);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->caption, kCompletionCaption);
    EXPECT_EQ(box->text, kCompletionText);
    EXPECT_EQ(box->buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_TRUE(box->hasIcon);
    ExpectCentredOnScreen(box->window);
    EXPECT_FALSE(IsWindowEnabled(window)) << "the box is modal";
    ExpectNewGameFiles();  // both in place before the box shows
    dismissal.dismiss(*box);
    EXPECT_EQ(updater.WaitForExit(), 0u);
    ExpectNewGameFiles();
  }
}

TEST_F(UpdateTest, TwoQuickPressesRunTheUpdateOnce) {
  driver::Process updater = Start();
  const HWND window = WaitForMainWindow(updater);
  const HWND start = Button(window, kStartButtonCaption);
  driver::Click(start);
  driver::Click(start);
  const auto box = driver::WaitForMessageBox(updater);
  ASSERT_TRUE(box);
  driver::PressMessageBoxButton(*box, L"OK");
  EXPECT_EQ(updater.WaitForExit(), 0u) << "a second completion box means a second run";
  ExpectNewGameFiles();
}

TEST_F(UpdateTest, FolderWithoutTrailingSeparatorIsUpdatedInPlace) {
  SetGameDir(folder_.Path().wstring());
  driver::Process updater = Start();
  UpdateToTheEnd(updater, WaitForMainWindow(updater));
}

// A game file that cannot be replaced: the error box names it, both game
// files stay as they were, and nothing of the updater's is left beside them.
// A file another program holds for good is waited for a few seconds first.
// Each is refused from the start, so the update fails before it decodes
// anything: no progress is shown and no file appears in the game folder.
TEST_F(UpdateTest, RefusedFileIsNamedAndTheGameKeepsItsFiles) {
  using Guard = std::shared_ptr<void>;
  const auto holdForGood = [](const std::wstring& file) -> Guard {
    const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) throw StepFailed("cannot hold the game file");
    return {held, CloseHandle};
  };
  const struct {
    const char* name;
    // Makes the file refused once the window is up; what it returns keeps
    // the refusal up until the error box has been dismissed.
    std::function<Guard()> refuse;
    std::wstring named;
  } cases[] = {
      {"the game running from its executable", [&] { return holdForGood(Exe()); }, Exe()},
      {"the data file held by another program for good", [&] { return holdForGood(Dat()); }, Dat()},
      {"a read-only data file",
       [&]() -> Guard {
         SetFileAttributesW(Dat().c_str(), FILE_ATTRIBUTE_READONLY);
         return {nullptr, [dat = Dat()](void*) { testing_support::MakeWritable(dat); }};
       },
       Dat()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::WriteFileBytes(Exe(), oldExe_);
    testing_support::WriteFileBytes(Dat(), oldDat_);
    driver::Process updater = Start();
    const HWND window = WaitForMainWindow(updater);
    {
      const Guard refusal = c.refuse();
      const testing_support::ScannerStandIn newFiles(folder_.Path(), std::chrono::milliseconds(0));
      const auto pressed = std::chrono::steady_clock::now();
      driver::Click(Button(window, kStartButtonCaption));
      const auto box = driver::WaitForMessageBox(updater);
      ASSERT_TRUE(box);
      const auto waited = std::chrono::steady_clock::now() - pressed;
      std::cout << "[ info ] " << c.name << ": the error box came after "
                << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms\n";
      EXPECT_EQ(newFiles.Holds(), 0) << "a file was made before the error";
      const HWND bar = driver::Child(window, PROGRESS_CLASSW);
      EXPECT_EQ(driver::SendWithTimeout(bar, PBM_GETPOS, 0, 0), 0) << "progress before the error";
      ExpectFailureShown(updater, window, *box, CreateError(c.named));
    }
    ExpectOldGameFiles();
  }
}

TEST_F(UpdateTest, FolderRemovedAfterStartIsNotCreated) {
  driver::Process updater = Start();
  const HWND window = WaitForMainWindow(updater);
  fs::remove_all(folder_.Path());
  driver::Click(Button(window, kStartButtonCaption));
  const auto box = driver::WaitForMessageBox(updater);
  ASSERT_TRUE(box);
  ExpectFailureShown(updater, window, *box, CreateError(Exe()));
  EXPECT_FALSE(fs::exists(folder_.Path()));
  fs::create_directories(folder_.Path());  // for the fixture's clean-up
}

TEST_F(UpdateTest, ErrorBoxCaptionIsTheProgramsOwnName) {
  testing_support::TempFolder programFolder;
  const std::wstring renamed = programFolder.File(L"PATCH.EXE");
  ASSERT_TRUE(CopyFileW(ProgramPath(L"Updater.exe").c_str(), renamed.c_str(), FALSE));
  SetFileAttributesW(Dat().c_str(), FILE_ATTRIBUTE_READONLY);
  driver::Process updater = Start(renamed);
  const HWND window = WaitForMainWindow(updater);
  driver::Click(Button(window, kStartButtonCaption));
  const auto box = driver::WaitForMessageBox(updater);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->caption, L"Patch");
  driver::PressMessageBoxButton(*box, L"OK");
  driver::SystemMenuClose(window);
  EXPECT_EQ(updater.WaitForExit(), 0u);
  testing_support::MakeWritable(Dat());
  ExpectOldGameFiles();
}

TEST_F(UpdateTest, AfterAFailureOnlyTheWindowFrameEndsTheProgram) {
  const struct {
    const char* how;
    void (*close)(HWND window);
  } ways[] = {{"close box", driver::CloseBox},
              {"system menu", driver::SystemMenuClose},
              {"Alt+F4", driver::PressAltF4}};
  SetFileAttributesW(Dat().c_str(), FILE_ATTRIBUTE_READONLY);
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    HWND window = nullptr;
    driver::Process updater = StartAndPressStart(&window);
    const auto box = driver::WaitForMessageBox(updater);
    ASSERT_TRUE(box);
    driver::PressMessageBoxButton(*box, L"OK");
    ASSERT_TRUE(driver::WaitUntil([&] { return !driver::FindTopLevel(updater.Id(), L"#32770"); }));
    way.close(window);
    EXPECT_EQ(updater.WaitForExit(), 0u);
  }
  testing_support::MakeWritable(Dat());
  ExpectOldGameFiles();
}

// ---- the install folder is unknown ----

class NoticeTest : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    RemoveGameRegistry();
  }
};

TEST_F(NoticeTest, NoticeExplainsAndClosingItEndsTheProgram) {
  const struct {
    const char* how;
    void (*close)(HWND notice);
  } ways[] = {{"exit button", [](HWND n) { driver::Click(Button(n, kExitButtonCaption)); }},
              {"close box", driver::CloseBox}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    driver::Process updater = Start();
    const HWND notice = WaitForNotice(updater);
    EXPECT_FALSE(driver::FindTopLevel(updater.Id(), kMainWindowClass)) << "main window visible";

    // Its look and layout: notice_look_test.cpp.
    const HWND exit = driver::Child(notice, L"Button", kExitButtonCaption);
    ASSERT_TRUE(driver::Child(notice, L"Static", kNoticeFirstLine) &&
                driver::Child(notice, L"Static", kNoticeSecondLine) && exit);
    EXPECT_TRUE(driver::WaitUntil([&] { return driver::FocusedWindow(notice) == exit; }));

    way.close(notice);
    EXPECT_EQ(updater.WaitForExit(), 0u);
    ExpectOldGameFiles();
  }
}

TEST_F(NoticeTest, FolderRecordedWhileTheNoticeIsOpenIsUsed) {
  driver::Process updater = Start();
  const HWND notice = WaitForNotice(updater);
  SetGameDir(folder_.WithSeparator());
  driver::Click(Button(notice, kExitButtonCaption));
  const HWND window = WaitForMainWindow(updater);
  UpdateToTheEnd(updater, window);
}

TEST_F(NoticeTest, ValueOfTheWrongTypeIsReportedAtBothReads) {
  const DWORD number = 7;
  SetGameDirRaw(REG_DWORD, &number, sizeof number);
  driver::Process updater = Start();
  for (const char* read : {"first read", "second read"}) {
    SCOPED_TRACE(read);
    const auto box = driver::WaitForMessageBox(updater);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, L"'GameDir' のデータ型が不正です.");
    EXPECT_EQ(box->caption, L"Updater");
    driver::PressMessageBoxButton(*box, L"OK");
    if (std::string_view(read) == "first read") {
      const HWND notice = WaitForNotice(updater);
      driver::Click(Button(notice, kExitButtonCaption));
    }
  }
  EXPECT_EQ(updater.WaitForExit(), 0u);
  EXPECT_FALSE(driver::FindTopLevel(updater.Id(), kMainWindowClass));
  ExpectOldGameFiles();
}

}  // namespace
}  // namespace e2e
