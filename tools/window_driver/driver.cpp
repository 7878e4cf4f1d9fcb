/*
 * Starts another program and works its windows from outside, as a user would, then reads back what
 * they show. A Process owns the started program; its id leads to the top-level windows, and from
 * these Child finds the controls to press or read. Functions that wait poll a condition through
 * WaitUntil until it holds or the time is up. Input goes two ways: messages posted or sent to a
 * given window, which need no focus, and keys put into the system's input, which reach whatever
 * window has the focus.
 */
#include "driver.h"

#include <psapi.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "gdi.h"
#include "unique_handle.h"

namespace driver {

// When the program cannot be started, the result is a Process without a handle: it counts as not
// running and gives no exit code or memory figures.
Process Process::Start(const std::wstring& program, const std::wstring& arguments,
                       std::optional<int> showCommand, const std::wstring& currentFolder) {
  // The quotes keep a path with spaces together as the first argument. CreateProcessW may write
  // into the command line, so it gets the string's own buffer.
  std::wstring commandLine = L"\"" + program + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{sizeof startup};
  if (showCommand) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(*showCommand);
  }
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      currentFolder.empty() ? nullptr : currentFolder.c_str(), &startup, &info)) {
    return Process(nullptr, 0);
  }
  CloseHandle(info.hThread);
  return Process(info.hProcess, info.dwProcessId);
}

// The handle is taken out of the other object, so that only one destructor ends the program and
// closes the handle.
Process::Process(Process&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), id_(other.id_) {}

// A program still running is ended with its Process, so an early return in the caller leaves none
// behind.
Process::~Process() {
  if (!handle_) return;
  if (Running()) Kill();
  CloseHandle(handle_);
}

bool Process::Running() const {
  return handle_ && WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> Process::ExitCode() const {
  DWORD code = 0;
  // The wait of zero length tells whether the program has ended; GetExitCodeProcess alone also
  // succeeds for a running one and gives STILL_ACTIVE (259).
  if (!handle_ || WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(handle_, &code)) {
    return std::nullopt;
  }
  return code;
}

std::optional<DWORD> Process::WaitForExit(std::chrono::milliseconds timeout) {
  if (!handle_ ||
      WaitForSingleObject(handle_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  return ExitCode();
}

// TerminateProcess only starts the ending, so the wait gives the program up to 10 seconds to be
// gone before the caller goes on.
void Process::Kill() {
  if (!handle_) return;
  TerminateProcess(handle_, 255);
  WaitForSingleObject(handle_, 10000);
}

std::optional<PrivateMemory> Process::Memory() const {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  if (!handle_ ||
      !GetProcessMemoryInfo(handle_, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                            sizeof counters)) {
    return std::nullopt;
  }
  // Where the system leaves PrivateUsage at zero, PagefileUsage stands in for it.
  return PrivateMemory{counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage,
                       counters.PeakPagefileUsage};
}

std::wstring ClassName(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// Asks by message, because GetWindowTextW does not fetch the text of a control in another process.
// A window that hangs or does not answer in time gives an empty string, as both results start at
// zero.
std::wstring Text(HWND window) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
  // The length leaves out the closing zero, which WM_GETTEXT needs room for; the resize below
  // drops it again.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  text.resize(copied);
  return text;
}

RECT WindowRect(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return rect;
}

RECT RectInParent(HWND child) {
  RECT rect = WindowRect(child);
  // A RECT is passed as two points, its corners, and a null source window means screen
  // coordinates.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

SIZE ClientSize(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return {rect.right, rect.bottom};
}

POINT ClientOriginOnScreen(HWND window) {
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  return origin;
}

namespace {

struct WindowSearch {
  DWORD processId;
  bool visibleOnly;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search.processId && (!search.visibleOnly || IsWindowVisible(window))) {
    search.found.push_back(window);
  }
  // TRUE keeps the enumeration going, so that it reaches the process's other windows too.
  return TRUE;
}

}  // namespace

std::vector<HWND> TopLevelWindows(DWORD processId, bool visibleOnly) {
  WindowSearch search{processId, visibleOnly, {}};
  EnumWindows(&CollectProcessWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindTopLevel(DWORD processId, std::wstring_view className,
                  std::optional<std::wstring_view> caption, bool visibleOnly) {
  for (HWND window : TopLevelWindows(processId, visibleOnly)) {
    // The class is compared first, so windows of another class are not sent messages for their
    // text.
    if (ClassName(window) == className && (!caption || Text(window) == *caption)) return window;
  }
  return nullptr;
}

HWND WaitForTopLevel(const Process& process, std::wstring_view className,
                     std::optional<std::wstring_view> caption, std::chrono::milliseconds timeout) {
  HWND found = nullptr;
  std::optional<std::chrono::steady_clock::time_point> otherCaptionSince;
  // Three things end the wait before the timeout: the window is found, the process has ended, or a
  // window of the class has shown another caption for kCaptionGrace. The grace covers a window
  // that sets its caption only after it appears. In the last two cases the result is null.
  WaitUntil(
      [&] {
        if ((found = FindTopLevel(process.Id(), className, caption)) != nullptr) return true;
        if (!process.Running()) return true;
        if (caption && FindTopLevel(process.Id(), className)) {
          const auto now = std::chrono::steady_clock::now();
          if (!otherCaptionSince) otherCaptionSince = now;
          return now - *otherCaptionSince >= kCaptionGrace;
        }
        // With no window of the class left, the grace starts afresh for the next one.
        otherCaptionSince.reset();
        return false;
      },
      timeout);
  return found;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

HWND Child(HWND parent, std::wstring_view className, std::optional<std::wstring_view> text) {
  for (HWND child : Children(parent)) {
    // Window class names ignore case, so a control that reports "BUTTON" still matches "Button".
    if (_wcsicmp(ClassName(child).c_str(), std::wstring(className).c_str()) == 0 &&
        (!text || Text(child) == *text)) {
      return child;
    }
  }
  return nullptr;
}

// An empty result means no answer in time, which keeps it apart from an answer of 0.
std::optional<LRESULT> SendWithTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       std::chrono::milliseconds timeout) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL,
                           static_cast<UINT>(timeout.count()), &result)) {
    return std::nullopt;
  }
  return static_cast<LRESULT>(result);
}

// WM_NULL asks for nothing, so the time measured is how long the window's thread took to get to
// its messages. Without an answer it is the time spent waiting.
Probe ProbeWindow(HWND window, std::chrono::milliseconds timeout) {
  const auto sent = std::chrono::steady_clock::now();
  const bool answered = SendWithTimeout(window, WM_NULL, 0, 0, timeout).has_value();
  return {answered, std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - sent)};
}

bool SendDpiChanged(HWND window, int dpi, const RECT& suggested) {
  // The system hands the message's pointer to another process as it is (Wine
  // does), so the rectangle is written into the window's process.
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  const updater::win::UniqueObject process(
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId));
  if (!process) return false;
  void* const rect = VirtualAllocEx(process.Get(), nullptr, sizeof suggested,
                                    MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  // True once the window has answered, whatever its result, since the optional is tested and not
  // the value in it. The word parameter carries the dpi twice, for x and y.
  const bool handled =
      rect && WriteProcessMemory(process.Get(), rect, &suggested, sizeof suggested, nullptr) &&
      SendWithTimeout(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(rect),
                      kTimeout);
  if (rect) VirtualFreeEx(process.Get(), rect, 0, MEM_RELEASE);
  return handled;
}

// Posted, so the call returns at once even if the button's handler opens a modal box, which would
// hold up a sent message until it is closed.
void Click(HWND button) {
  PostMessageW(button, BM_CLICK, 0, 0);
}

bool ClickAndWait(HWND button) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

void PressAltF4(HWND window) {
  // The low bits are the repeat count, and bit 29 says that Alt is held. The key-up message adds
  // bit 30 (the key was down) and bit 31 (it is being released).
  constexpr LPARAM kAltDown = 1 | (1 << 29);
  PostMessageW(window, WM_SYSKEYDOWN, VK_F4, kAltDown);
  PostMessageW(window, WM_SYSKEYUP, VK_F4, kAltDown | (1u << 30) | (1u << 31));
}
void CloseBox(HWND window) {
  PostMessageW(window, WM_CLOSE, 0, 0);
}
// Takes the way of the system menu's command, which the default window procedure turns into
// WM_CLOSE; CloseBox posts that message directly.
void SystemMenuClose(HWND window) {
  PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void PressKey(HWND window, WORD virtualKey) {
  PostMessageW(window, WM_KEYDOWN, virtualKey, 1);
  PostMessageW(window, WM_KEYUP, virtualKey, 1 | (1u << 30) | (1u << 31));
}

// GetFocus would see only the caller's own thread. If the query fails, the zeroed structure gives
// null.
HWND FocusedWindow(HWND anyWindowOfTheThread) {
  GUITHREADINFO info{sizeof info};
  GetGUIThreadInfo(GetWindowThreadProcessId(anyWindowOfTheThread, nullptr), &info);
  return info.hwndFocus;
}

// The system may refuse a change of the foreground window, so it is asked for again on each try.
// Call this before TypeKeys or HeldKey, whose keys go to the focused window.
bool FocusForKeys(HWND window, HWND control, std::chrono::milliseconds timeout) {
  return WaitUntil(
      [&] {
        if (GetForegroundWindow() != window) SetForegroundWindow(window);
        return GetForegroundWindow() == window && FocusedWindow(window) == control;
      },
      timeout);
}

namespace {

INPUT KeyInput(WORD virtualKey, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = flags;
  return input;
}

// One call takes the whole list, so no other input gets between its keys.
void SendInputs(std::vector<INPUT> inputs) {
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}  // namespace

// Each key is released before the next is pressed. For a combination such as Shift+Tab, keep a
// HeldKey for Shift alive around the call.
void TypeKeys(std::initializer_list<WORD> virtualKeys) {
  std::vector<INPUT> inputs;
  for (const WORD key : virtualKeys) {
    inputs.push_back(KeyInput(key, 0));
    inputs.push_back(KeyInput(key, KEYEVENTF_KEYUP));
  }
  SendInputs(std::move(inputs));
}

HeldKey::HeldKey(WORD virtualKey) : key_(virtualKey) {
  SendInputs({KeyInput(key_, 0)});
}

HeldKey::~HeldKey() {
  SendInputs({KeyInput(key_, KEYEVENTF_KEYUP)});
}

COLORREF ScreenPixel(int x, int y) {
  const HDC screen = GetDC(nullptr);
  const COLORREF color = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return color;
}

MessageBoxContents ReadMessageBox(HWND box) {
  MessageBoxContents contents;
  contents.window = box;
  contents.caption = Text(box);
  for (HWND child : Children(box)) {
    const std::wstring className = ClassName(child);
    if (_wcsicmp(className.c_str(), L"Button") == 0) {
      contents.buttons.push_back(Text(child));
    } else if (_wcsicmp(className.c_str(), L"Static") == 0) {
      // The icon and the message both sit in Static controls, and the icon's has no text.
      if (const std::wstring text = Text(child); !text.empty()) {
        contents.text = text;
      } else if (GetWindowLongW(child, GWL_STYLE) & SS_ICON) {
        contents.hasIcon = true;
      }
    }
  }
  return contents;
}

std::optional<MessageBoxContents> WaitForMessageBox(const Process& process,
                                                    std::chrono::milliseconds timeout) {
  // Message boxes have the system's dialog class, #32770, which other dialogs share; any caption
  // is accepted.
  HWND box = WaitForTopLevel(process, L"#32770", std::nullopt, timeout);
  if (!box) return std::nullopt;
  // The box fills in its controls while it is being shown.
  MessageBoxContents contents;
  WaitUntil(
      [&] {
        contents = ReadMessageBox(box);
        return !contents.buttons.empty() && !contents.text.empty();
      },
      5s);
  // After 5 seconds the contents are returned as last read, even if the text or buttons are still
  // missing.
  return contents;
}

std::optional<MessageBoxContents> WaitForMessageBox(const Process& process, std::uint64_t& peak,
                                                    std::chrono::milliseconds timeout) {
  WaitUntil(
      [&] {
        // The peak only rises, from the value the caller passes in. The process's own peak is
        // included, so a rise between two samples counts too.
        if (const auto memory = process.Memory())
          peak = std::max({peak, memory->now, memory->peak});
        return FindTopLevel(process.Id(), L"#32770") || !process.Running();
      },
      timeout);
  return WaitForMessageBox(process, 0ms);
}

void PressMessageBoxButton(const MessageBoxContents& box, std::wstring_view caption) {
  // If no button has this caption, nothing is pressed and the caller is not told.
  if (HWND button = Child(box.window, L"Button", caption)) Click(button);
}

bool SaveScreenshot(HWND window, const std::wstring& path) {
  // Copies from the screen, so the window must be visible and uncovered; anything in front of it
  // is in the picture.
  const RECT rect = WindowRect(window);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // Rows of a bitmap are padded to four bytes: a width of 5 needs 15 bytes and takes (15 + 3) & ~3
  // = 16.
  const int stride = (width * 3 + 3) & ~3;
  BITMAPINFOHEADER header{sizeof header, width, height, 1, 24, BI_RGB};
  std::vector<char> pixels(static_cast<std::size_t>(stride) * height);

  const HDC screen = GetDC(nullptr);
  const ui::UniqueMemoryDc memory(CreateCompatibleDC(screen));
  const ui::UniqueBitmap bitmap(CreateCompatibleBitmap(screen, width, height));
  {
    // The selection has to end with this block, because GetDIBits needs a bitmap that is not
    // selected into a device context.
    const ui::SelectedObject selected(memory.Get(), bitmap.Get());
    BitBlt(memory.Get(), 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  }
  GetDIBits(memory.Get(), bitmap.Get(), 0, height, pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);

  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // At 24 bits per pixel there is no colour table, so the pixels follow the two headers directly,
  // at 14 + 40 = 54.
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(std::filesystem::path(path), std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return static_cast<bool>(out);
}

}  // namespace driver
