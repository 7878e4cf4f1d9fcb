// The updater players get fails nowhere on purpose.
#include "fault_points.h"

void CheckFaultPoint(FaultPoint) {}
