// The names and texts other programs and the player see, as the tests expect
// them: each spelled here once, apart from the program's own (the game's
// identity in resources/game_identity.txt, the rest in shell/visible_names.h),
// so that a name changed there by mistake fails the tests that check it.
#pragma once

namespace expected {

// Where the game's installer records the install folder (under
// HKEY_CURRENT_USER): the key the updater creates when absent, the product's
// key below it, and the value.
inline constexpr wchar_t kRegistryMakerKey[] = L"Software\\MIRAVE";
inline constexpr wchar_t kRegistryKey[] = L"Software\\MIRAVE\\TORUMIKA";
inline constexpr wchar_t kInstallDirValue[] = L"GameDir";

// The game files an update writes.
inline constexpr wchar_t kExeFile[] = L"TORUMIKA.EXE";
inline constexpr wchar_t kDatFile[] = L"kv_data.kvb";

// Held by a running copy of the updater.
inline constexpr wchar_t kSingleInstanceMutex[] = L"QVM_SETUP";

// Window classes.
inline constexpr wchar_t kApplicationClass[] = L"TApplication";
inline constexpr wchar_t kMainWindowClass[] = L"TForm1";
inline constexpr wchar_t kNoticeClass[] = L"TForm3";
inline constexpr wchar_t kImageClass[] = L"TImage";

// The typeface of every text the program draws itself.
inline constexpr wchar_t kFontName[] = L"ＭＳ Ｐゴシック";

// The main window.
inline constexpr wchar_t kMainWindowCaption[] = L"アップデーター";
inline constexpr wchar_t kStartButtonCaption[] = L"アップデート開始";
inline constexpr wchar_t kExitButtonCaption[] = L"終了";

// The banner's lines, each at the top-left corner of its first character
// cell at 96 DPI.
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

// The install-folder notice.
inline constexpr wchar_t kNoticeCaption[] = L"インストール先を指定してください";
inline constexpr wchar_t kNoticeFirstLine[] =
    L"インストールが正常に行われていないか、ドライブ構成が変更されたなどの理由";
inline constexpr wchar_t kNoticeSecondLine[] = L"でインストール先フォルダを特定できません";

// The box that reports a finished update.
inline constexpr wchar_t kCompletionCaption[] = L"情報";
inline constexpr wchar_t kCompletionText[] = L"アップデート完了しました";

}  // namespace expected
