// Another program opening the game's files while the update runs, as a
// virus scanner opens every file that appears or changes: the update waits
// for each hold to end and completes, with nothing of its own left behind.
#include <chrono>
#include <iostream>

#include "e2e_fixture.h"
#include "scanner_stand_in.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class HeldFilesTest : public UpdaterTest {};

TEST_F(HeldFilesTest, UpdateCompletesWhileAScannerHoldsEveryNewFile) {
  for (const auto hold : {100ms, 1000ms, 3000ms}) {
    SCOPED_TRACE(std::to_string(hold.count()) + " ms");
    testing_support::WriteFileBytes(Exe(), oldExe_);
    testing_support::WriteFileBytes(Dat(), oldDat_);
    driver::Process updater = Start();
    const HWND window = WaitForMainWindow(updater);
    const testing_support::ScannerStandIn scanner(folder_.Path(), hold);
    const auto pressed = std::chrono::steady_clock::now();
    UpdateToTheEnd(updater, window);
    const auto took = std::chrono::steady_clock::now() - pressed;
    std::cout << "[ info ] with every new file held " << hold.count() << " ms: " << scanner.Holds()
              << " holds, the update took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
    // The update had to wait for at least one hold, or the test shows nothing.
    EXPECT_GE(took, hold) << "no hold met the update";
  }
}

}  // namespace
}  // namespace e2e
