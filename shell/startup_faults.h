// A failure while the windows are built, for the tests of the entry routine's
// guard. Only the test build of the program (UPDATER_STARTUP_FAULTS) has it.
#pragma once

#ifdef UPDATER_STARTUP_FAULTS
#include "errors.h"

inline void InjectStartupFault() {
  throw updater::EOutOfMemory();
}
#else
inline void InjectStartupFault() {}
#endif
