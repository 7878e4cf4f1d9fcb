#include "file_reader.h"

#include <algorithm>

#include "errors.h"
#include "text.h"

namespace updater::win {

FileReader FileReader::Open(const std::wstring& path, HoldPatience& patience) {
  UniqueFile file;
  const bool opened = patience.RetryWhileHeld(FileOperation::Open, [&] {
    file = UniqueFile(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS, nullptr));
    return static_cast<bool>(file);
  });
  LARGE_INTEGER size{};
  if (!opened || !GetFileSizeEx(file.Get(), &size)) throw EFCreateError(WideToUtf8(path));
  return FileReader(std::move(file), static_cast<std::uint64_t>(size.QuadPart));
}

std::size_t FileReader::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  // One ReadFile takes at most a DWORD's worth; a read at or past the end
  // gives nothing.
  while (done < count) {
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    if (!ReadFile(file_.Get(), bytes + done, ask, &got, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      throw EReadError();
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

}  // namespace updater::win
