// A program that crashes as it starts, with an access violation no handler
// catches, as a program under test would in a faulty DLL. The end-to-end
// tests start it to show that such a crash ends the program at once, with
// the exception's code as its exit code, so that its test fails quickly.
#include <windows.h>

#include <cstdint>

namespace {
// Read at run time, so that the compiler cannot see that the write faults.
volatile std::uintptr_t unmappedAddress = 0;
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  *reinterpret_cast<volatile int*>(unmappedAddress) = 1;
  return 0;
}
