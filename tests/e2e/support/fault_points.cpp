// The test build's fault points: the environment variable UPDATER_FAULT
// names the one that fails (building-windows, painting-banner,
// flushing-staged-file).
#include "fault_points.h"

#include <windows.h>

#include <string_view>

namespace {

std::wstring_view NameOf(FaultPoint point) {
  switch (point) {
    case FaultPoint::BuildingWindows:
      return L"building-windows";
    case FaultPoint::PaintingBanner:
      return L"painting-banner";
    case FaultPoint::FlushingStagedFile:
      return L"flushing-staged-file";
  }
  return L"";
}

}  // namespace

bool FaultInjectedAt(FaultPoint point) {
  wchar_t chosen[64] = {};
  const DWORD length = GetEnvironmentVariableW(L"UPDATER_FAULT", chosen, 64);
  return length != 0 && length < 64 && NameOf(point) == chosen;
}
