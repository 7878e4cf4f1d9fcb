// How the error box composes its text and caption, and where windows centre.
#include <gtest/gtest.h>

#include "message_boxes.h"
#include "screen.h"

namespace {

// Runs three functions of the user interface over tables of inputs and expected results, without
// opening a window: the closing full stop of an error text, the caption made from the program's
// path, and the offset that centres one length in another.
TEST(ErrorBoxText, FullStopIsAppendedUnlessTheMessageEndsAtOrBelowIt) {
  const struct {
    std::wstring message;
    std::wstring shown;
  } cases[] = {
      {L"ストリームからの読み込みエラー", L"ストリームからの読み込みエラー."},
      {L"ファイル C:\\Game\\GAME.EXE を作成できません",
       L"ファイル C:\\Game\\GAME.EXE を作成できません."},
      {L"'GameDir' のデータ型が不正です", L"'GameDir' のデータ型が不正です."},
      {L"外部例外 E06D7363", L"外部例外 E06D7363."},
      {L"ends in a letter", L"ends in a letter."},
      {L"ends in a digit 7", L"ends in a digit 7."},
      {L"ends with a slash/", L"ends with a slash/."},
      {L"already ends.", L"already ends."},
      {L"ends in a space ", L"ends in a space "},
      {L"ends in a comma,", L"ends in a comma,"},
      {L"ends in a hyphen-", L"ends in a hyphen-"},
      {L"", L""},
  };
  // The last character's code is compared with that of the full stop, 2E: a slash (2F) gets a stop
  // added, a hyphen (2D) does not.
  for (const auto& c : cases)
    EXPECT_EQ(ui::WithFullStop(c.message), c.shown);
}

TEST(ErrorBoxCaption, TitleIsTheFileNameCutAtItsFirstDotAndLowered) {
  const struct {
    std::wstring path;
    std::wstring title;
  } cases[] = {
      {L"C:\\Games\\PATCH.EXE", L"Patch"},
      {L"C:\\Games\\Updater.exe", L"Updater"},
      {L"D:\\dl\\TORUMIKA.patch.v2.exe", L"Torumika"},
      {L"\\\\server\\share\\UPDATE", L"Update"},
      {L"C:/mixed/Seps/MyTool.exe", L"Mytool"},
      {L"x.exe", L"x"},  // the first character is kept as it is
      {L"C:\\Ｇａｍｅ\\ＡＢＣ.exe", L"Ａｂｃ"},
  };
  // The folder goes first, up to the last slash of either kind: "D:\dl\TORUMIKA.patch.v2.exe"
  // leaves "TORUMIKA", then "Torumika". Full-width letters are lowered too.
  for (const auto& c : cases)
    EXPECT_EQ(ui::ApplicationTitle(c.path), c.title) << c.path;
}

// Where a window goes to be centred on the primary display, for known
// display and window sizes (the main window is 538 × 291).
TEST(Centring, WindowGoesToTheCentreOfTheDisplay) {
  const struct {
    const char* name;
    SIZE display, window;
    POINT position;
  } cases[] = {
      {"1024 × 768 display", {1024, 768}, {538, 291}, {243, 238}},
      {"640 × 480 display: 189 / 2 gives 94", {640, 480}, {538, 291}, {51, 94}},
      {"display as large as the window", {538, 291}, {538, 291}, {0, 0}},
      {"display 11 narrower than the window: -5, not -6", {527, 291}, {538, 291}, {-5, 0}},
      {"display 191 lower than the window", {538, 100}, {538, 291}, {0, -95}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The difference is halved as a whole and rounded towards zero: (768 - 291) / 2 gives 238,
    // where halving each first would give 384 - 145 = 239. For a negative one, -11 / 2 gives -5.
    EXPECT_EQ(ui::CentredOffset(c.display.cx, c.window.cx), c.position.x);
    EXPECT_EQ(ui::CentredOffset(c.display.cy, c.window.cy), c.position.y);
  }
}

}  // namespace
