// Drives the updater the way a player would: starts it as a process, finds
// its windows by class and caption, reads their texts, positions and pixels,
// presses buttons, and waits for it to end. Every wait polls a condition
// with a deadline; nothing sleeps and hopes.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace driver {

using namespace std::chrono_literals;
// How long a wait allows: a 32-bit program takes several seconds to start
// under emulation, and an update of several MiB longer.
inline constexpr std::chrono::milliseconds kTimeout = 30s;
// How long a window that is up already may take to show the caption waited
// for: a window shows its caption when it appears, so one with another
// caption is a wrong one, not a late one.
inline constexpr std::chrono::milliseconds kCaptionGrace = 2s;

// Polls `condition` until it holds (true) or the deadline passes (false).
template <typename Condition>
bool WaitUntil(Condition&& condition, std::chrono::milliseconds timeout = kTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

// A process's private memory as the system counts it (GetProcessMemoryInfo):
// the bytes committed to it alone now (PrivateUsage, or PagefileUsage, the
// same commit charge, where the system leaves PrivateUsage 0 as Wine 8
// does), and the most it had at any moment (PeakPagefileUsage; Wine 8 tells
// the current commit charge there).
struct PrivateMemory {
  std::uint64_t now = 0;
  std::uint64_t peak = 0;
};

class Process {
 public:
  // Starts `program` with `arguments` in `currentFolder` (this process's own
  // when empty); `showCommand` is passed as the start-up show command when
  // given. A process that could not be started has the id 0, and
  // GetLastError tells why.
  static Process Start(const std::wstring& program, const std::wstring& arguments = L"",
                       std::optional<int> showCommand = std::nullopt,
                       const std::wstring& currentFolder = L"");
  Process(Process&& other) noexcept;
  Process& operator=(Process&&) = delete;
  ~Process();  // terminates a process still running

  DWORD Id() const { return id_; }
  bool Running() const;
  // The exit code once the process has ended.
  std::optional<DWORD> ExitCode() const;
  // The exit code, or nothing if it has not ended by the deadline.
  std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout = kTimeout);
  void Kill();
  // Nothing when the system does not tell it (or the process has ended).
  std::optional<PrivateMemory> Memory() const;

 private:
  Process(HANDLE handle, DWORD id) : handle_(handle), id_(id) {}
  HANDLE handle_ = nullptr;
  DWORD id_ = 0;
};

std::wstring ClassName(HWND window);
std::wstring Text(HWND window);
RECT WindowRect(HWND window);
// A child's rectangle in its parent's client coordinates.
RECT RectInParent(HWND child);
SIZE ClientSize(HWND window);
POINT ClientOriginOnScreen(HWND window);

// Top-level windows of a process (visible ones only unless asked).
std::vector<HWND> TopLevelWindows(DWORD processId, bool visibleOnly = true);
HWND FindTopLevel(DWORD processId, std::wstring_view className,
                  std::optional<std::wstring_view> caption = std::nullopt, bool visibleOnly = true);
// Waits for a visible top-level window of the process. Gives up at once when
// the process has ended, and after kCaptionGrace when a window of that class
// is up with another caption.
HWND WaitForTopLevel(const Process& process, std::wstring_view className,
                     std::optional<std::wstring_view> caption = std::nullopt,
                     std::chrono::milliseconds timeout = kTimeout);

std::vector<HWND> Children(HWND parent);
HWND Child(HWND parent, std::wstring_view className, std::optional<std::wstring_view> text = {});

// A message sent to a window with a deadline: its result, or nothing when
// the window's thread did not answer in time (or the window is gone).
std::optional<LRESULT> SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       std::chrono::milliseconds timeout = 5s);

// Whether a window's thread answers within `timeout`, as Windows asks before
// it calls a window not responding (WM_NULL), and how long the answer took.
struct Probe {
  bool answered;
  std::chrono::microseconds elapsed;
};
Probe ProbeWindow(HWND window, std::chrono::milliseconds timeout);

// Tells a window that it has moved to a monitor of `dpi` (WM_DPICHANGED),
// with the place and size the system suggests for it there; returns once
// the window has handled it (false: it did not, or the message could not be
// sent).
bool SendDpiChanged(HWND window, int dpi, const RECT& suggested);

// Presses a button as a click would, without waiting for what it does.
void Click(HWND button);
// Presses a button and returns once its click has been handled; only for a
// click that is expected to do nothing (it would block on a modal box).
bool ClickAndWait(HWND button);
// Alt+F4 on a window.
void PressAltF4(HWND window);
// The title-bar close box.
void CloseBox(HWND window);
// The system menu's close (also what Alt+F4 sends).
void SystemMenuClose(HWND window);
// A key press sent to a window (as the focused control would receive it).
void PressKey(HWND window, WORD virtualKey);

// The control that has the keyboard focus in the process's input thread.
HWND FocusedWindow(HWND anyWindowOfTheThread);

// Real key presses, as a keyboard makes them (SendInput): they go to the
// window in the foreground and reach its focused control through its
// program's own message loop, in the order they were made.
//
// Brings `window` to the foreground and waits until `control` has the
// keyboard focus; false if that does not happen by the deadline.
bool FocusForKeys(HWND window, HWND control, std::chrono::milliseconds timeout = kTimeout);
// Presses and releases each key in turn.
void TypeKeys(std::initializer_list<WORD> virtualKeys);
// A key held down for the lifetime of this object.
class HeldKey {
 public:
  explicit HeldKey(WORD virtualKey);
  ~HeldKey();
  HeldKey(const HeldKey&) = delete;
  HeldKey& operator=(const HeldKey&) = delete;

 private:
  WORD key_;
};

COLORREF ScreenPixel(int x, int y);

// A standard message box: caption, text and the captions of its buttons.
struct MessageBoxContents {
  HWND window = nullptr;
  std::wstring caption;
  std::wstring text;
  std::vector<std::wstring> buttons;
  bool hasIcon = false;
};
MessageBoxContents ReadMessageBox(HWND box);
// Waits for a message box of the process (class "#32770"); gives up at once
// when the process has ended.
std::optional<MessageBoxContents> WaitForMessageBox(const Process& process,
                                                    std::chrono::milliseconds timeout = kTimeout);
// The same, keeping the most private memory the process had meanwhile in
// `peak` (sampled every 10 ms, as some systems tell no true peak).
std::optional<MessageBoxContents> WaitForMessageBox(const Process& process, std::uint64_t& peak,
                                                    std::chrono::milliseconds timeout = kTimeout);
// Presses the message box's button with this caption.
void PressMessageBoxButton(const MessageBoxContents& box, std::wstring_view caption);

// Saves what the screen shows of a window as a 24-bit BMP file.
bool SaveScreenshot(HWND window, const std::wstring& path);

}  // namespace driver
