// The updater players get, and every program that makes no fault, fail
// nowhere on purpose.
#include "fault_points.h"

bool FaultInjectedAt(FaultPoint) {
  return false;
}
