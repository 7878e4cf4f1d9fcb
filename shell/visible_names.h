// The names and texts the world outside the program sees: used by the
// program and the drivers that run it. The names that make the game's
// identity (the mutex, the captions) come from resources/game_identity.txt.
//
// These exact strings must not change: other programs see them. A second
// copy of the updater finds the first by the mutex name; tools, tests and
// the check of a finished release find the windows by their class and
// caption and press the buttons by their text.
#pragma once

#include "game_identity.h"

namespace visible {

// Held by a running copy of the updater.
using game_identity::kSingleInstanceMutex;

// Window classes.
inline constexpr wchar_t kApplicationClass[] = L"TApplication";  // the task-bar entry
inline constexpr wchar_t kMainWindowClass[] = L"TForm1";
inline constexpr wchar_t kNoticeClass[] = L"TForm3";
inline constexpr wchar_t kImageClass[] = L"TImage";  // the main window's banner

// The typeface of every text the program draws itself.
inline constexpr wchar_t kFontName[] = L"ＭＳ Ｐゴシック";

// The main window.
using game_identity::kMainWindowCaption;
inline constexpr wchar_t kStartButtonCaption[] = L"アップデート開始";
inline constexpr wchar_t kExitButtonCaption[] = L"終了";  // also the notice's one button

// The banner's lines, each at the top-left corner of its first character
// cell: thanks for buying the game; this program is a patch for provisional
// Windows Vista support; the start button begins the update.
struct BannerLine {
  int x, y;
  const wchar_t* text;
};
inline constexpr BannerLine kBannerLines[] = {
    {10, 10, L"『TORUMIKA』を"},
    {10, 30, L"お買い求めいただき、まことにありがとうございます。"},
    {10, 50, L"このプログラムは、Windows Vista に暫定対応するためのパッチです。"},
    {10, 130, L"[アップデート開始] ボタンで自動的にアップデートを開始します。"},
};

// The notice shown when the install folder is unknown. Its two lines are one
// sentence: the installation did not complete properly, the drive layout
// changed or the like, so the install folder cannot be found.
using game_identity::kNoticeCaption;
inline constexpr wchar_t kNoticeFirstLine[] =
    L"インストールが正常に行われていないか、ドライブ構成が変更されたなどの理由";
inline constexpr wchar_t kNoticeSecondLine[] = L"でインストール先フォルダを特定できません";

// The box that reports a finished update.
using game_identity::kCompletionCaption;
inline constexpr wchar_t kCompletionText[] = L"アップデート完了しました";

// Why the updater holds up a shutdown or log-off while it runs, where the
// system shows such reasons: the game's files are being rewritten; please
// wait until the update is complete.
inline constexpr wchar_t kShutdownBlockReason[] =
    L"ゲームのファイルを書き換えています。アップデートが完了するまでお待ちください。";

}  // namespace visible
