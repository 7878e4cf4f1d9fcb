#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "cli_error.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ybpack {

namespace {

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
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) throw CliError(path, "cannot open: " + SystemError());
  // Sized once for a regular file; a pipe (size unknown) or a file that
  // grows meanwhile is read on in chunks.
  std::error_code sizeUnknown;
  const std::uintmax_t size = std::filesystem::file_size(path, sizeUnknown);
  std::vector<std::uint8_t> bytes(sizeUnknown ? 0 : size);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
  std::uint8_t chunk[1 << 16];
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get()))
    bytes.insert(bytes.end(), chunk, chunk + got);
  if (std::ferror(file.get())) throw CliError(path, "cannot read: " + SystemError());
  return bytes;
}

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)), temporary_(TemporaryNameBeside(path_)) {
  // "x": a new file only, never one someone else placed at that name.
  file_.reset(std::fopen(temporary_.c_str(), "wbx"));
  if (!file_) throw CliError(path_, "cannot create: " + SystemError());
}

OutputFile::~OutputFile() {
  if (!file_) return;
  file_.reset();
  std::remove(temporary_.c_str());
}

void OutputFile::WriteExactly(const void* buffer, std::size_t count) {
  if (std::fwrite(buffer, 1, count, file_.get()) != count) {
    throw CliError(path_, "cannot write: " + SystemError());
  }
}

void OutputFile::Commit() {
  const bool flushed = std::fflush(file_.get()) == 0;
  std::string writeError = flushed ? "" : SystemError();
  const bool closed = std::fclose(file_.release()) == 0;
  if (flushed && !closed) writeError = SystemError();
  if (!flushed || !closed) {
    std::remove(temporary_.c_str());
    throw CliError(path_, "cannot write: " + writeError);
  }
  if (!ReplaceFile(temporary_, path_)) {
    const std::string renameError = SystemError();
    std::remove(temporary_.c_str());
    throw CliError(path_, "cannot replace: " + renameError);
  }
}

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  OutputFile file(path);
  file.WriteBuffer(bytes.data(), bytes.size());
  file.Commit();
}

}  // namespace ybpack
