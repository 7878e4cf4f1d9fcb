/*
 * Keeps a running total of requested heap bytes by storing each block's size in front of it. The
 * operator new forms here go through Allocate and the delete forms through Release, which steps
 * back to that prefix, so a block from one must end in the other.
 */
#include "heap_counter.h"

#include <cstdlib>
#include <new>

namespace bench {
namespace {

// Each block carries its size in front, padded to keep the maximum alignment.
constexpr std::size_t kPrefix = alignof(std::max_align_t);

std::size_t heldBytes = 0;
std::size_t peakBytes = 0;
std::size_t bytesAtReset = 0;

void* Allocate(std::size_t size) {
  // A request for zero bytes still gets a block of its own, since the prefix is always added.
  void* block = std::malloc(size + kPrefix);
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  heldBytes += size;
  if (heldBytes > peakBytes) peakBytes = heldBytes;
  return static_cast<char*>(block) + kPrefix;
}

void Release(void* pointer) noexcept {
  // Deleting null is legal, and there is no prefix to read.
  if (!pointer) return;
  void* block = static_cast<char*>(pointer) - kPrefix;
  heldBytes -= *static_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace

void ResetHeapPeak() {
  peakBytes = heldBytes;
  bytesAtReset = heldBytes;
}

std::size_t HeapPeakSinceReset() {
  // Cannot wrap: a reset makes both equal, and the peak only rises until the next. Reset at 1000
  // held, up to 1500, down to 1200: returns 500.
  return peakBytes - bytesAtReset;
}

}  // namespace bench

// Over-aligned allocations are not used by the benchmark; they keep the
// default implementation, uncounted.
void* operator new(std::size_t size) {
  return bench::Allocate(size);
}
void* operator new[](std::size_t size) {
  return bench::Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return bench::Allocate(size);
  } catch (...) {
    // An exception leaving a noexcept function would end the program.
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return bench::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* pointer) noexcept {
  bench::Release(pointer);
}
void operator delete[](void* pointer) noexcept {
  bench::Release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
  bench::Release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
  bench::Release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
  bench::Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
  bench::Release(pointer);
}
