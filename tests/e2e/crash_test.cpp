// A program that crashes under test fails its test at once. The tests' Wine
// prefix has no automatic debugger (scripts/wine-env.sh): with one, a crashed
// program would wait in a crash dialog that no one sees, and the run with it.
#include <string_view>

#include "e2e_fixture.h"

namespace e2e {
namespace {

using CrashTest = UpdaterTest;

// The crashing program stands in for an updater that crashes as it starts.
TEST_F(CrashTest, CrashIsReportedByTheWaitForTheMainWindow) {
  driver::Process crashing = Start(ProgramPath(L"crashing_program.exe"));
  try {
    WaitForMainWindow(crashing);
    FAIL() << "the crashing program showed a main window";
  } catch (const StepFailed& failure) {
    // The crash's own code, not a wait that ran out: an access violation,
    // which a 32-bit program under qemu's emulation meets as an illegal
    // instruction.
    const std::string_view text = failure.what();
    EXPECT_TRUE(text.ends_with("ended with exit code 0xC0000005") ||
                text.ends_with("ended with exit code 0xC000001D"))
        << text;
  }
}

}  // namespace
}  // namespace e2e
