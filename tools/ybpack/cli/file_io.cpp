#include "file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "cli_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ybpack {

namespace {

std::string SystemError() {
  return std::strerror(errno);
}

// Staying in the target's folder keeps both names on one file system, which rename needs. If the
// random number is 42, "out" becomes "out.tmp-0000002a".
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

InputFile::InputFile(const std::string& path) {
#ifndef _WIN32
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) throw CliError(path, "cannot open: " + SystemError());
  struct stat status {};
  // Pipes and other special files are left to ReadWhole, and so are empty files, since mmap
  // refuses a length of 0.
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    void* const mapped = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ,
                              MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
    if (mapped != MAP_FAILED) {
      mapping_ = mapped;
      bytes_ = {static_cast<const std::uint8_t*>(mapped), static_cast<std::size_t>(status.st_size)};
    }
  }
  // The mapping outlives the descriptor, so it can be closed in either case. A failed mmap is no
  // error: ReadWhole below takes over.
  close(descriptor);
  if (mapping_) return;
#endif
  ReadWhole(path);
}

InputFile::~InputFile() {
#ifndef _WIN32
  // Unmapping needs the full mapped length, so bytes_ must keep its size while mapping_ is set.
  if (mapping_) munmap(mapping_, bytes_.size());
#endif
}

void InputFile::ReadWhole(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) throw CliError(path, "cannot open: " + SystemError());
  // Sized once for a regular file; a pipe (size unknown) or a file that
  // grows meanwhile is read on in chunks.
  std::error_code sizeUnknown;
  const std::uintmax_t size = std::filesystem::file_size(path, sizeUnknown);
  read_.resize(sizeUnknown ? 0 : size);
  // Shrinks the buffer to what was actually read, in case the file got shorter after its size was
  // taken. With an unknown size this reads nothing and the loop below does all the work.
  read_.resize(std::fread(read_.data(), 1, read_.size(), file.get()));
  std::uint8_t chunk[1 << 16];
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get()))
    read_.insert(read_.end(), chunk, chunk + got);
  if (std::ferror(file.get())) throw CliError(path, "cannot read: " + SystemError());
  // Taken only now, because insert may move the buffer and leave an earlier view dangling.
  bytes_ = read_;
}

OutputFile::OutputFile(std::string path)
    : path_(std::move(path)), temporary_(TemporaryNameBeside(path_)) {
#ifdef O_TMPFILE
  // A file without a name in the output's folder, where the file system
  // has them: nothing is left behind, whatever ends this program.
  const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
  const int descriptor =
      open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (descriptor >= 0) {
    file_.reset(fdopen(descriptor, "wb+"));
    if (!file_) {
      const std::string error = SystemError();
      close(descriptor);
      throw CliError(path_, "cannot create: " + error);
    }
    unnamed_ = true;
    return;
  }
#endif
  // "x": a new file only, never one someone else placed at that name; "+":
  // what was written can be read back.
  file_.reset(std::fopen(temporary_.c_str(), "wb+x"));
  if (!file_) throw CliError(path_, "cannot create: " + SystemError());
}

OutputFile::~OutputFile() {
  if (!file_) return;
  file_.reset();
  if (!unnamed_) std::remove(temporary_.c_str());
}

void OutputFile::WriteExactly(const void* buffer, std::size_t count) {
  if (std::fwrite(buffer, 1, count, file_.get()) != count) {
    throw CliError(path_, "cannot write: " + SystemError());
  }
}

#ifdef _WIN32
namespace {

bool SeekTo(std::FILE* file, std::uint64_t offset, int origin) {
  return _fseeki64(file, static_cast<long long>(offset), origin) == 0;
}

}  // namespace
#endif

void OutputFile::ReadBack(std::uint64_t offset, void* buffer, std::size_t count) {
#ifdef _WIN32
  // A stream open for update reads only after a seek, and writes on at its end.
  if (!SeekTo(file_.get(), offset, SEEK_SET) ||
      std::fread(buffer, 1, count, file_.get()) != count || !SeekTo(file_.get(), 0, SEEK_END)) {
    throw CliError(path_, "cannot read back: " + SystemError());
  }
#else
  // What the stream holds written, then the bytes straight from the file:
  // pread leaves the stream's place at its end (the patch decoder reads
  // back at every copy from far back in the new file).
  if (std::fflush(file_.get()) != 0) throw CliError(path_, "cannot read back: " + SystemError());
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (count != 0) {
    const ssize_t got = pread(fileno(file_.get()), bytes, count, static_cast<off_t>(offset));
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      throw CliError(path_, "cannot read back: " + SystemError());
    }
    bytes += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::size_t>(got);
  }
#endif
}

// Gives the unnamed file the temporary name, from which it is renamed
// like a named one: linkat cannot replace an existing file.
void OutputFile::NameUnnamed() {
#ifdef O_TMPFILE
  const int descriptor = fileno(file_.get());
  // By the descriptor itself where the process may (it takes the
  // capability to search any folder), else by its name under /proc.
  if (linkat(descriptor, "", AT_FDCWD, temporary_.c_str(), AT_EMPTY_PATH) == 0) return;
  const std::string byName = "/proc/self/fd/" + std::to_string(descriptor);
  if (linkat(AT_FDCWD, byName.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return;
  }
  throw CliError(path_, "cannot name the new file: " + SystemError());
#endif
}

void OutputFile::Commit() {
  const bool flushed = std::fflush(file_.get()) == 0;
  if (flushed && unnamed_) NameUnnamed();
  std::string writeError = flushed ? "" : SystemError();
  const bool closed = std::fclose(file_.release()) == 0;
  if (flushed && !closed) writeError = SystemError();
  if (!flushed || !closed) {
    if (!unnamed_ || flushed) std::remove(temporary_.c_str());
    throw CliError(path_, "cannot write: " + writeError);
  }
  if (!ReplaceFile(temporary_, path_)) {
    const std::string renameError = SystemError();
    std::remove(temporary_.c_str());
    throw CliError(path_, "cannot replace: " + renameError);
  }
}

#ifdef _WIN32

FileReader::FileReader(std::string path) : path_(std::move(path)) {
  handle_ = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    handle_ = nullptr;
    throw CliError(path_, "cannot open: error " + std::to_string(GetLastError()));
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) {
    CloseHandle(handle_);
    throw CliError(path_, "cannot tell its size: error " + std::to_string(GetLastError()));
  }
  size_ = static_cast<std::uint64_t>(size.QuadPart);
}

FileReader::~FileReader() {
  CloseHandle(handle_);
}

// Reads from the given offset until count bytes are there or the file ends; a result below count
// means the end was reached.
std::size_t FileReader::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at{};
    // The offset goes in as two 32-bit halves: 0x100000010 becomes Offset 0x10 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    // ReadFile takes a 32-bit count, so large requests go in steps of at most 1 GiB.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    if (!ReadFile(handle_, bytes + done, want, &got, &at)) {
      // With an explicit offset, reading at or past the end is reported as this error, not as zero
      // bytes.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      throw CliError(path_, "cannot read: error " + std::to_string(GetLastError()));
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

#else

FileReader::FileReader(std::string path) : path_(std::move(path)) {
  descriptor_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) throw CliError(path_, "cannot open: " + SystemError());
  struct stat status {};
  if (fstat(descriptor_, &status) != 0) {
    // Saved before close, which may change errno.
    const std::string error = SystemError();
    close(descriptor_);
    throw CliError(path_, "cannot tell its size: " + error);
  }
  size_ = static_cast<std::uint64_t>(status.st_size);
}

FileReader::~FileReader() {
  close(descriptor_);
}

std::size_t FileReader::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // pread leaves the descriptor's own position alone, so calls do not depend on each other's
    // order. It may return fewer bytes than asked, hence the loop.
    const ssize_t got =
        pread(descriptor_, bytes + done, count - done, static_cast<off_t>(offset + done));
    // A signal interrupted the call before it read anything; the same range is asked for again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw CliError(path_, "cannot read: " + SystemError());
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

#endif

// If an exception comes before Commit, the OutputFile destructor removes the temporary file and
// the old file at path stays as it was.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
  OutputFile file(path);
  file.WriteBuffer(bytes.data(), bytes.size());
  file.Commit();
}

}  // namespace ybpack
