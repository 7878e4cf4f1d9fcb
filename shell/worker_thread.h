// A thread of the program's own, for work that must not hold up the
// window's thread. (The toolchain's thread model has no std::thread.)
#pragma once

#include <windows.h>

#include <functional>

#include "unique_handle.h"

class WorkerThread {
 public:
  // Runs `work` on a new thread; `work` must not throw (the program would
  // end). Raises EOutOfMemory when the system makes no thread.
  explicit WorkerThread(std::function<void()> work);
  // Waits for the thread to end.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Waits for the thread to end; at once when it has.
  void Join() noexcept;

 private:
  static DWORD WINAPI Run(void* self) noexcept;

  std::function<void()> work_;
  updater::win::UniqueObject thread_;
};
