// Runs a finished updater once as a player would, for the check of a release
// (scripts/build-updater.sh): waits for the main window, presses start,
// accepts the completion box and expects the program to end with code 0.
// The install folder must already be recorded in the registry; the caller
// compares the files written. Says what went wrong when anything else shows.
// Tells the updater's private memory (GetProcessMemoryInfo) with the main
// window up before start is pressed, and its peak by the time the completion
// box shows (the system's peak, or the most seen in samples every 10 ms
// where the system tells no peak): what an update costs the player's
// machine beyond the idle program.
//
//   release_check_driver UPDATER.exe
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "driver.h"
#include "text.h"
#include "visible_names.h"

namespace {

using namespace std::chrono_literals;

// A 32-bit program under emulation takes seconds to start, and decoding large
// game files there takes minutes.
constexpr auto kStartTimeout = 2min;
constexpr auto kUpdateTimeout = 15min;

using visible::kCompletionCaption;
using visible::kCompletionText;
using visible::kMainWindowCaption;
using visible::kMainWindowClass;
using visible::kNoticeClass;
using visible::kStartButtonCaption;
constexpr std::wstring_view kMessageBoxClass = L"#32770";  // the system's message boxes

std::string Utf8(std::wstring_view text) {
  return updater::win::WideToUtf8(text);
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "release check: %s\n", why.c_str());
  return 1;
}

std::string Describe(const driver::MessageBoxContents& box) {
  return "a message box 「" + Utf8(box.caption) + "」: " + Utf8(box.text);
}

std::string Describe(HWND window) {
  if (driver::ClassName(window) == kMessageBoxClass) {
    return Describe(driver::ReadMessageBox(window));
  }
  return "a window of class " + Utf8(driver::ClassName(window)) + " 「" +
         Utf8(driver::Text(window)) + "」";
}

// The first window the updater shows: its main window, the notice that it
// found no install folder, or an error box. Null if it shows none in time.
HWND WaitForFirstWindow(const driver::Process& updater) {
  struct Candidate {
    std::wstring_view className;
    std::optional<std::wstring_view> caption;
  };
  constexpr Candidate kCandidates[] = {
      {kMainWindowClass, kMainWindowCaption}, {kNoticeClass, {}}, {kMessageBoxClass, {}}};
  HWND window = nullptr;
  driver::WaitUntil(
      [&] {
        for (const Candidate& candidate : kCandidates) {
          window = driver::FindTopLevel(updater.Id(), candidate.className, candidate.caption);
          if (window) return true;
        }
        return !updater.Running();
      },
      kStartTimeout);
  return window;
}

std::string MiB(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

std::string ExitDescription(driver::Process& updater) {
  const auto code = updater.WaitForExit(0ms);
  return code ? "it ended with exit code " + std::to_string(*code) : "it is still running";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return Fail("usage: release_check_driver UPDATER.exe");
  driver::Process updater = driver::Process::Start(argv[1]);
  if (updater.Id() == 0) return Fail("cannot start " + Utf8(argv[1]));

  const HWND mainWindow = WaitForFirstWindow(updater);
  if (!mainWindow) return Fail("no window appeared; " + ExitDescription(updater));
  if (driver::ClassName(mainWindow) != kMainWindowClass) {
    return Fail("instead of the main window it showed " + Describe(mainWindow));
  }
  const HWND start = driver::Child(mainWindow, L"Button", kStartButtonCaption);
  if (!start) return Fail("the main window has no button 「" + Utf8(kStartButtonCaption) + "」");
  const std::optional<driver::PrivateMemory> idle = updater.Memory();
  driver::Click(start);

  std::uint64_t peak = 0;
  const auto box = driver::WaitForMessageBox(updater, peak, kUpdateTimeout);
  if (!box) return Fail("no message box after pressing start; " + ExitDescription(updater));
  if (idle && peak != 0) {
    std::printf("release check: private memory: %s idle, %s at its peak (%s more)\n",
                MiB(idle->now).c_str(), MiB(peak).c_str(),
                MiB(peak > idle->now ? peak - idle->now : 0).c_str());
  } else {
    std::printf("release check: private memory: not told by the system\n");
  }
  std::printf("release check: %s\n", Describe(*box).c_str());
  if (box->caption != kCompletionCaption || box->text != kCompletionText) {
    return Fail("expected the completion box 「" + Utf8(kCompletionCaption) +
                "」: " + Utf8(kCompletionText));
  }
  driver::PressMessageBoxButton(*box, L"OK");

  const auto exitCode = updater.WaitForExit(kStartTimeout);
  if (!exitCode) return Fail("the updater did not end after the completion box");
  if (*exitCode != 0) return Fail("the updater ended with exit code " + std::to_string(*exitCode));
  std::printf("release check: the updater ended with exit code 0\n");
  return 0;
}
