#include "file_sink.h"

#include <algorithm>

#include "errors.h"

namespace updater::win {

namespace {

// One ReadFile or WriteFile takes at most a DWORD's worth; 1 GiB at a time.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// Moves `count` bytes from `offset` on, a call of `transfer` (FileAt::Read
// or FileAt::Write) for each 1 GiB; false when one fails or moves less.
template <typename Byte, typename Transfer>
bool InTransfers(std::uint64_t offset, Byte* bytes, std::size_t count, Transfer transfer) {
  while (count != 0) {
    const DWORD chunk = static_cast<DWORD>(std::min(count, kLargestTransfer));
    DWORD moved = 0;
    if (!transfer(offset, bytes, chunk, &moved) || moved != chunk) return false;
    offset += chunk;
    bytes += chunk;
    count -= chunk;
  }
  return true;
}

}  // namespace

void FileSink::WriteExactly(const void* buffer, std::size_t count) {
  const auto write = [this](std::uint64_t at, const std::uint8_t* bytes, DWORD chunk,
                            DWORD* written) { return file_.Write(at, bytes, chunk, written); };
  if (!InTransfers(written_, static_cast<const std::uint8_t*>(buffer), count, write)) {
    throw EWriteError();
  }
  written_ += count;
}

void FileSink::ReadBack(std::uint64_t offset, void* buffer, std::size_t count) {
  if (offset > written_ || count > written_ - offset) throw EReadError();
  const auto read = [this](std::uint64_t at, std::uint8_t* bytes, DWORD chunk, DWORD* got) {
    return file_.Read(at, bytes, chunk, got);
  };
  if (!InTransfers(offset, static_cast<std::uint8_t*>(buffer), count, read)) throw EReadError();
}

}  // namespace updater::win
