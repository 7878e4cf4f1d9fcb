// Entry routine: one copy at a time, the two windows, and the message loop
// that runs until the main window is closed.
#include <windows.h>

#include <optional>

#include "application.h"
#include "dll_search.h"
#include "install_dir_notice.h"
#include "main_window.h"
#include "unique_handle.h"
#include "visible_names.h"
#include "window_fault_points.h"

namespace {
// Marks a running copy. Held until the process ends; the system closes it then.
updater::win::UniqueObject SingleInstanceMutex;
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  LimitDllSearchToSystemFolder();
  SetLastError(0);
  SingleInstanceMutex.Reset(CreateMutexW(nullptr, TRUE, visible::kSingleInstanceMutex));
  // Another copy runs, or the mutex could not be had: leave without a word.
  if (GetLastError() != 0) return 1;

  {
    // Outlives the windows, so that the error box for a failure to build or
    // run them is owned by the task-bar entry like every other window.
    std::optional<ui::Application> application;
    try {
      application.emplace(visible::kApplicationClass);
      // The notice is made first so that the main window can be given it;
      // the main window is the one whose closing ends the program.
      InstallDirNotice notice(*application);
      CheckFaultPoint(WindowFaultPoint::BuildingWindows);
      MainWindow mainWindow(*application, notice);
      application->Run(mainWindow, showCommand);
    } catch (...) {
      ui::Application::ShowException(application ? application->Handle() : nullptr);
    }
  }
  ReleaseMutex(SingleInstanceMutex.Get());
  return 0;
}
