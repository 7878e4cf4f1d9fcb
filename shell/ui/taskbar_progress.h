// Progress shown on the program's task-bar entry, where the system offers it
// (Windows 7 and later, looked up at run time). Elsewhere, and whenever the
// system refuses, nothing is shown and nothing fails: the progress in the
// window is the one that counts.
#pragma once

#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

#include "unique_handle.h"

namespace ui {

class TaskbarProgress {
 public:
  // For the task-bar entry of `window`. Uses COM on the calling thread, which
  // must be the window's and must outlive this object.
  explicit TaskbarProgress(HWND window);
  // The entry shows no progress again.
  ~TaskbarProgress();
  TaskbarProgress(const TaskbarProgress&) = delete;
  TaskbarProgress& operator=(const TaskbarProgress&) = delete;

  void Show(int position, int range) noexcept;

 private:
  // COM on this thread, for as long as the task-bar list lives.
  class ComApartment {
   public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

   private:
    bool initialised_;
  };
  static void Release(ITaskbarList3* list) { list->Release(); }

  HWND window_;
  ComApartment com_;
  updater::win::UniqueHandle<ITaskbarList3*, Release> list_;  // null where there is none
};

}  // namespace ui
