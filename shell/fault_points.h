// Places where a test build of the updater can be made to fail on purpose,
// to show how the program reports such a failure and carries on. Each
// program defines CheckFaultPoint: the updater players get as a function
// that does nothing (no_faults.cpp), the test build from the tests' support
// code (tests/e2e/support/fault_points.cpp).
#pragma once

enum class FaultPoint {
  BuildingWindows,  // while the entry routine builds the windows
  PaintingBanner,   // as the main window starts painting its banner
};

void CheckFaultPoint(FaultPoint point);
