/*
 * Reports progress on a window's task-bar entry through COM, with a null list_ turning the later
 * calls into no-ops.
 */
#include "taskbar_progress.h"

namespace ui {

TaskbarProgress::ComApartment::ComApartment()
    : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

TaskbarProgress::ComApartment::~ComApartment() {
  // Only a successful initialisation, including one that found COM already running on the thread,
  // may be balanced by CoUninitialize.
  if (initialised_) CoUninitialize();
}

TaskbarProgress::TaskbarProgress(HWND window) : window_(window) {
  // Windows Vista has the task-bar list, but not this interface of it.
  ITaskbarList3* list = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              reinterpret_cast<void**>(&list)))) {
    return;
  }
  list_.Reset(list);
  // The list must be initialised before other calls; if that fails it is dropped.
  if (FAILED(list->HrInit())) list_.Reset();
}

TaskbarProgress::~TaskbarProgress() {
  if (list_) list_.Get()->SetProgressState(window_, TBPF_NOPROGRESS);
}

void TaskbarProgress::Show(int position, int range) noexcept {
  if (list_) list_.Get()->SetProgressValue(window_, position, range);
}

}  // namespace ui
