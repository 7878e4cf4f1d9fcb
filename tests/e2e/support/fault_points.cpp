// The test build's fault points: the environment variable UPDATER_FAULT
// names the one that fails (building-windows, painting-banner,
// flushing-staged-file, staged-block-written), or asks for slow writes
// (slow-writes): a pause after each block written to a staged game file, so
// that an update of a few MiB takes seconds.
#include "fault_points.h"

#include <windows.h>

#include <string>
#include <string_view>

#include "window_fault_points.h"

namespace {

constexpr DWORD kSlowWritePause = 250;  // milliseconds

std::wstring_view NameOf(FaultPoint point) {
  switch (point) {
    case FaultPoint::FlushingStagedFile:
      return L"flushing-staged-file";
    case FaultPoint::StagedBlockWritten:
      return L"staged-block-written";
  }
  return L"";
}

std::wstring_view NameOf(WindowFaultPoint point) {
  switch (point) {
    case WindowFaultPoint::BuildingWindows:
      return L"building-windows";
    case WindowFaultPoint::PaintingBanner:
      return L"painting-banner";
  }
  return L"";
}

// What UPDATER_FAULT asks for; empty when nothing.
std::wstring ChosenFault() {
  wchar_t chosen[64] = {};
  const DWORD length = GetEnvironmentVariableW(L"UPDATER_FAULT", chosen, 64);
  return length < 64 ? std::wstring(chosen, length) : std::wstring();
}

}  // namespace

bool FaultInjectedAt(FaultPoint point) {
  const std::wstring chosen = ChosenFault();
  if (point == FaultPoint::StagedBlockWritten && chosen == L"slow-writes") {
    Sleep(kSlowWritePause);
    return false;
  }
  return NameOf(point) == chosen;
}

bool FaultInjectedAt(WindowFaultPoint point) {
  return NameOf(point) == ChosenFault();
}
