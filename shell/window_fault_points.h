// Places in the windows where a test build of the updater can be made to
// fail on purpose, to show how the program reports such a failure. Defined
// as the update's fault points are (fault_points.h): by
// no_window_faults.cpp in the updater players get, and by the tests'
// support code in the test build.
#pragma once

#include "errors.h"

enum class WindowFaultPoint {
  BuildingWindows,  // while the entry routine builds the windows
  PaintingBanner,   // as the main window starts painting its banner
};

// Whether this run is to fail at `point`.
bool FaultInjectedAt(WindowFaultPoint point);

// Fails at `point`, when this run is to, as running out of memory would.
inline void CheckFaultPoint(WindowFaultPoint point) {
  if (FaultInjectedAt(point)) throw updater::EOutOfMemory();
}
