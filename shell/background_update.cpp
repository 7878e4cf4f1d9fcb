#include "background_update.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "update_sequence.h"

namespace {

int ProgressPosition(std::uint64_t written, std::uint64_t total) {
  if (total == 0) return BackgroundUpdate::kProgressRange;
  return static_cast<int>(std::min(written, total) * BackgroundUpdate::kProgressRange / total);
}

}  // namespace

BackgroundUpdate::BackgroundUpdate(HWND window, std::wstring installDir)
    : window_(window), installDir_(std::move(installDir)), thread_([this] { Run(); }) {}

std::exception_ptr BackgroundUpdate::Finish() noexcept {
  thread_.Join();
  return failure_;
}

void BackgroundUpdate::Run() noexcept {
  int shown = 0;
  try {
    updater::UpdateGameFiles(installDir_, GetModuleHandleW(nullptr),
                             [&](std::uint64_t written, std::uint64_t total) {
                               const int position = ProgressPosition(written, total);
                               if (position == shown) return;
                               shown = position;
                               PostMessageW(window_, kProgressMessage, position, 0);
                             });
  } catch (...) {
    failure_ = std::current_exception();
  }
  // The window waits for this message and cannot close until it comes; only
  // a full message queue refuses it, and the window empties that.
  while (!PostMessageW(window_, kFinishedMessage, 0, 0) && IsWindow(window_))
    Sleep(10);
}
