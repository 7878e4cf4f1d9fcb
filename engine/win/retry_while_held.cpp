#include "retry_while_held.h"

#include <algorithm>

namespace updater::win {

namespace {

constexpr DWORD kLongestPauseMs = 250;

}  // namespace

bool IsHeldError(DWORD error, AccessDenied accessDenied) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return true;
    case ERROR_ACCESS_DENIED:
      return accessDenied == AccessDenied::MayBeHeld;
    default:
      return false;
  }
}

bool HoldPatience::PauseIfHeld(AccessDenied accessDenied) {
  const DWORD error = GetLastError();
  if (!IsHeldError(error, accessDenied) || paused_ >= kHoldPatienceMs) return false;
  Sleep(nextPause_);
  paused_ += nextPause_;
  nextPause_ = std::min(nextPause_ * 2, kLongestPauseMs);
  SetLastError(error);
  return true;
}

}  // namespace updater::win
