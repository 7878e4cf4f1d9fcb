// Places where a test build of the updater can be made to fail on purpose,
// to show how the program reports such a failure and what it leaves behind,
// or to slow down, to show what the program does while it works.
// Every program that links the engine defines FaultInjectedAt: the updater
// players get, and every program that makes no fault, as a function that
// always says no (no_faults.cpp, the no_fault_points library); the test
// build of the updater from the tests' support code
// (tests/e2e/support/fault_points.cpp).
#pragma once

#include "errors.h"

enum class FaultPoint {
  BuildingWindows,     // while the entry routine builds the windows
  PaintingBanner,      // as the main window starts painting its banner
  FlushingStagedFile,  // the flush of a staged game file, before it replaces the target
  StagedBlockWritten,  // after each block written to a staged game file
};

// Whether this run is to fail at `point`. A test build may also wait there
// before it answers.
bool FaultInjectedAt(FaultPoint point);

// Fails at `point`, when this run is to, as running out of memory would.
inline void CheckFaultPoint(FaultPoint point) {
  if (FaultInjectedAt(point)) throw updater::EOutOfMemory();
}
