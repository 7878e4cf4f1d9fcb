// Counts the bytes the program holds on the heap, through replacements of
// the global allocation functions, so a benchmark can tell the peak of one
// call. Single-threaded use.
#pragma once

#include <cstddef>

namespace bench {

// Starts a new peak from what is held now.
void ResetHeapPeak();
// Most bytes held since the last reset, less what was held at the reset.
std::size_t HeapPeakSinceReset();

}  // namespace bench
