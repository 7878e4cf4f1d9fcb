#include "file_sink.h"

#include <algorithm>

#include "errors.h"

namespace updater::win {

void FileSink::WriteExactly(const void* buffer, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (count != 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file_, bytes, chunk, &written, nullptr) || written != chunk) throw EWriteError();
    bytes += chunk;
    count -= chunk;
  }
}

}  // namespace updater::win
