// Prints the file and product version that a Windows program's version
// resource states, as the release summary shows them:
//
//   pe_version PROGRAM.exe      ->  file 1.2.0.0, product 1.2.0.0
//
// Exit codes: 0 printed, 1 the file cannot be read or has no sound version
// resource (the reason on standard error), 2 wrong usage. The program is
// mapped, not read: only the pages of its headers and resources are touched,
// however large its payloads.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "version_resource.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pe_version PROGRAM.exe\n");
    return 2;
  }
  const char* const path = argv[1];
  const int file = open(path, O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (file < 0 || fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    std::fprintf(stderr, "pe_version: %s: cannot open: %s\n", path,
                 file < 0 ? std::strerror(errno) : "not a regular file");
    return 1;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  void* const mapped = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0) : nullptr;
  close(file);
  if (mapped == MAP_FAILED) {
    std::fprintf(stderr, "pe_version: %s: cannot read: %s\n", path, std::strerror(errno));
    return 1;
  }
  int exitCode = 0;
  try {
    const pe::FileVersions versions =
        pe::ReadVersionResource({static_cast<const std::uint8_t*>(mapped), size});
    std::printf("file %s, product %s\n", pe::FormatVersion(versions.file).c_str(),
                pe::FormatVersion(versions.product).c_str());
  } catch (const pe::FormatError& error) {
    std::fprintf(stderr, "pe_version: %s: %s\n", path, error.what());
    exitCode = 1;
  }
  if (mapped) munmap(mapped, size);
  return exitCode;
}
