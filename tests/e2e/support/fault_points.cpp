// The test build's fault points: the environment variable UPDATER_FAULT
// names the one that fails (building-windows, painting-banner). It fails as
// running out of memory would.
#include "fault_points.h"

#include <windows.h>

#include <string_view>

#include "errors.h"

namespace {

std::wstring_view NameOf(FaultPoint point) {
  switch (point) {
    case FaultPoint::BuildingWindows:
      return L"building-windows";
    case FaultPoint::PaintingBanner:
      return L"painting-banner";
  }
  return L"";
}

}  // namespace

void CheckFaultPoint(FaultPoint point) {
  wchar_t chosen[64] = {};
  const DWORD length = GetEnvironmentVariableW(L"UPDATER_FAULT", chosen, 64);
  if (length != 0 && length < 64 && NameOf(point) == chosen) throw updater::EOutOfMemory();
}
