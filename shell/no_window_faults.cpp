// The updater players get fails nowhere on purpose in its windows.
#include "window_fault_points.h"

bool FaultInjectedAt(WindowFaultPoint) {
  return false;
}
