// The program's two message boxes: the error box for failures, and the
// information box that reports a finished update.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ui {

// The message as the error box shows it: a "." is appended unless the
// message is empty or ends in "." or a character that sorts below it.
std::wstring WithFullStop(std::wstring message);

// The application title taken from the executable's path: the file name
// without its folder, cut before its first ".", every character after the
// first lower-cased ("C:\\x\\PATCH.EXE" gives "Patch").
std::wstring ApplicationTitle(std::wstring_view executablePath);
// The title of this program.
std::wstring ApplicationTitle();

// Shows the exception being handled in the error box: its message with the
// full stop, the application title as caption, the error icon and one OK
// button. The box is owned by `owner` (the application window, so that it
// adds no task-bar entry of its own; null: none), and disables it and the
// form the failure arose in, if any, while it shows; the window that was
// active is activated again afterwards. Call inside a catch.
void ShowError(HWND owner, HWND form = nullptr) noexcept;

// Information icon, one OK button, modal to `owner`, centred on the primary
// display. OK, Enter, Esc and the close box dismiss it.
void ShowInformationBox(HWND owner, const std::wstring& text, const std::wstring& caption);

}  // namespace ui
