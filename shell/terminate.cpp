// The program's own last-resort handler for an exception nothing catches
// (the entry routine catches everything, so it is never expected to run).
// Defining it keeps the C++ runtime's verbose handler, which prints
// demangled type names to a console this program does not have, and the
// demangler it needs, out of the program: about 50 KiB.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx
