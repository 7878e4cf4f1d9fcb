// Owners for Win32 handles: each closes its handle exactly once.
#pragma once

#include <windows.h>

#include <utility>

namespace updater::win {

// Owns one handle; `Close` releases it, `Invalid` is the value meaning none.
template <typename Handle, auto Close, Handle Invalid = Handle{}>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(Handle handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != Invalid; }
  Handle Release() { return std::exchange(handle_, Invalid); }
  void Reset(Handle handle = Invalid) {
    if (handle_ != Invalid) Close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = Invalid;
};

inline void CloseKernelHandle(HANDLE handle) {
  ::CloseHandle(handle);
}
inline void CloseRegistryKey(HKEY key) {
  ::RegCloseKey(key);
}

// A kernel object handle that uses null for none (mutexes, processes).
using UniqueObject = UniqueHandle<HANDLE, CloseKernelHandle>;

// A file handle. CreateFileW reports failure as INVALID_HANDLE_VALUE, which
// is kept as null here so that both mean "no file".
class UniqueFile : public UniqueHandle<HANDLE, CloseKernelHandle, nullptr> {
 public:
  UniqueFile() = default;
  explicit UniqueFile(HANDLE handle)
      : UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
};

using UniqueRegistryKey = UniqueHandle<HKEY, CloseRegistryKey>;

}  // namespace updater::win
