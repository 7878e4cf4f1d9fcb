// Entry routine: one copy at a time, two windows, one message loop.
#include <windows.h>

#include "application.h"
#include "startup_faults.h"
#include "unique_handle.h"
#include "unit1.h"
#include "unit3.h"

namespace {
// Marks a running copy. Held until the process ends; the system closes it then.
updater::win::UniqueObject SingleInstanceMutex;
}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  SetLastError(0);
  SingleInstanceMutex.Reset(CreateMutexW(nullptr, TRUE, L"QVM_SETUP"));
  // Another copy runs, or the mutex could not be had: leave without a word.
  if (GetLastError() != 0) return 1;

  try {
    ui::Application.Initialize();
    ui::Application.CreateForm(Form1);
    InjectStartupFault();
    ui::Application.CreateForm(Form3);
    ui::Application.Run(showCommand);
  } catch (...) {
    ui::Application.HandleException();
  }
  ReleaseMutex(SingleInstanceMutex.Get());
  return 0;
}
