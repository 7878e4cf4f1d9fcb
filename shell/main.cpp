// Entry routine: one copy at a time, the task-bar entry and the main window,
// and the message loop that runs until the main window is closed.
#include <windows.h>

#include <optional>

#include "application.h"
#include "dll_search.h"
#include "main_window.h"
#include "message_boxes.h"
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
      CheckFaultPoint(WindowFaultPoint::BuildingWindows);
      MainWindow mainWindow(application->Handle());
      application->Run(mainWindow.Handle(), showCommand);
    } catch (...) {
      ui::ShowError(application ? application->Handle() : nullptr);
    }
  }
  ReleaseMutex(SingleInstanceMutex.Get());
  return 0;
}
