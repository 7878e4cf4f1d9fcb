// The test build's fault points: the environment variable UPDATER_FAULT
// names the one that fails (building-windows, painting-banner,
// flushing-staged-file, staged-block-written), or asks for slow writes
// (slow-writes): a pause after each block written to a staged game file, so
// that an update of a few MiB takes seconds.
#include "fault_points.h"

#include <windows.h>

#include <string_view>

namespace {

constexpr DWORD kSlowWritePause = 250;  // milliseconds

std::wstring_view NameOf(FaultPoint point) {
  switch (point) {
    case FaultPoint::BuildingWindows:
      return L"building-windows";
    case FaultPoint::PaintingBanner:
      return L"painting-banner";
    case FaultPoint::FlushingStagedFile:
      return L"flushing-staged-file";
    case FaultPoint::StagedBlockWritten:
      return L"staged-block-written";
  }
  return L"";
}

}  // namespace

bool FaultInjectedAt(FaultPoint point) {
  wchar_t chosen[64] = {};
  const DWORD length = GetEnvironmentVariableW(L"UPDATER_FAULT", chosen, 64);
  if (length == 0 || length >= 64) return false;
  if (point == FaultPoint::StagedBlockWritten && std::wstring_view(chosen) == L"slow-writes") {
    Sleep(kSlowWritePause);
    return false;
  }
  return NameOf(point) == chosen;
}
