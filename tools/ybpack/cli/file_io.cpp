#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "command_line.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ybpack {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string SystemError() {
  return std::strerror(errno);
}

std::string TemporaryNameBeside(const std::string& path) {
  std::random_device random;
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".tmp-%08x", static_cast<unsigned>(random()));
  return path + suffix;
}

bool ReplaceFile(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) throw CliError(path, "cannot open: " + SystemError());
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file.get())) throw CliError(path, "cannot read: " + SystemError());
  return bytes;
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  const std::string temporary = TemporaryNameBeside(path);
  File file(std::fopen(temporary.c_str(), "wbx"));
  if (!file) throw CliError(path, "cannot create: " + SystemError());
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                       std::fflush(file.get()) == 0;
  const std::string writeError = SystemError();
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    std::remove(temporary.c_str());
    throw CliError(path, "cannot write: " + writeError);
  }
  if (!ReplaceFile(temporary, path)) {
    const std::string renameError = SystemError();
    std::remove(temporary.c_str());
    throw CliError(path, "cannot replace: " + renameError);
  }
}

}  // namespace ybpack
