#include "worker_thread.h"

#include <utility>

#include "errors.h"

WorkerThread::WorkerThread(std::function<void()> work) : work_(std::move(work)) {
  thread_.Reset(CreateThread(nullptr, 0, &Run, this, 0, nullptr));
  // A thread is refused for want of memory or address space.
  if (!thread_) throw updater::EOutOfMemory();
}

WorkerThread::~WorkerThread() {
  Join();
}

void WorkerThread::Join() noexcept {
  if (thread_) WaitForSingleObject(thread_.Get(), INFINITE);
}

DWORD WINAPI WorkerThread::Run(void* self) noexcept {
  static_cast<WorkerThread*>(self)->work_();
  return 0;
}
