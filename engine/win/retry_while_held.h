// Other programs open the game's files for a moment while the updater works
// on them: a virus scanner opens every new or renamed file to scan it, and
// search indexers, backup and sync tools do the same. While such a handle is
// open without FILE_SHARE_DELETE, the file cannot be renamed, replaced or
// deleted, nor opened without sharing. Such a hold ends within seconds, so
// the updater waits for it, a while, instead of failing the update. A hold
// that does not end (the game itself running) fails as any refusal does.
#pragma once

#include <windows.h>

namespace updater::win {

// Refusing to replace or delete a file that another program holds open is
// reported as access denied. So is refusing a folder the player may not
// write to, which no waiting mends. Access denied therefore counts as a hold
// only where the updater has already shown that it may replace the file.
enum class AccessDenied { IsFinal, MayBeHeld };

// Whether a failure with `error` may be another program's hold.
bool IsHeldError(DWORD error, AccessDenied accessDenied);

// How long one file operation waits for holds to end, in pauses between its
// attempts: longer than the holds seen from scanners, up to about 3 s, and
// short enough that a player with the game still running soon learns why
// the update cannot go on.
inline constexpr DWORD kHoldPatienceMs = 5000;

// The pauses of one operation's attempts. They start short and grow, so a
// brief hold costs little and a long one few attempts.
class HoldPatience {
 public:
  // After a failed attempt, with its reason in GetLastError: pauses and
  // returns true when the failure may be a hold and patience is left;
  // otherwise returns false at once, GetLastError still telling the reason.
  bool PauseIfHeld(AccessDenied accessDenied);

 private:
  DWORD paused_ = 0;
  DWORD nextPause_ = 10;
};

// Calls `attempt` (returning whether it succeeded, with the reason in
// GetLastError when not) until it succeeds, fails in a way that is not a
// hold, or patience runs out. Returns whether it succeeded.
template <typename Attempt>
bool RetryWhileHeld(Attempt&& attempt, AccessDenied accessDenied) {
  HoldPatience patience;
  while (!attempt()) {
    if (!patience.PauseIfHeld(accessDenied)) return false;
  }
  return true;
}

}  // namespace updater::win
