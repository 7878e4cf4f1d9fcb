// Bytes placed at the very end of readable memory: the page after them can
// be neither read nor written, so touching even one byte past them ends the
// test program. Shows that a decoder reads nothing beyond what it is given.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <span>

namespace updater::testing {

class GuardedBytes {
 public:
  explicit GuardedBytes(std::span<const std::uint8_t> bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    dataPages_ = (bytes.size() + page - 1) / page * page;
    mappedSize_ = dataPages_ + page;
    void* mapped =
        mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<std::uint8_t*>(mapped);
    begin_ = base_ + dataPages_ - bytes.size();
    if (!bytes.empty()) std::memcpy(begin_, bytes.data(), bytes.size());
    size_ = bytes.size();
    // Read-only data, then the guard page.
    mprotect(base_, dataPages_, PROT_READ);
    mprotect(base_ + dataPages_, page, PROT_NONE);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  ~GuardedBytes() { munmap(base_, mappedSize_); }

  std::span<const std::uint8_t> Bytes() const { return {begin_, size_}; }

  // The bytes followed by `count` more that cannot be read (count at most a page).
  std::span<const std::uint8_t> WithUnreadableTail(std::size_t count) const {
    return {begin_, size_ + count};
  }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* begin_ = nullptr;
  std::size_t size_ = 0;
  std::size_t dataPages_ = 0;
  std::size_t mappedSize_ = 0;
};

}  // namespace updater::testing
