// Files and folders for Windows-side tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

// A fresh, empty folder under the temporary folder (or under `parent`),
// removed with everything in it at the end of its life.
class TempFolder {
 public:
  TempFolder();
  explicit TempFolder(const std::filesystem::path& parent);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The folder with a trailing "\", as the game's installer records it.
  std::wstring WithSeparator() const { return path_.wstring() + L"\\"; }
  std::wstring File(const std::wstring& name) const { return (path_ / name).wstring(); }
  // Names in the folder, sorted.
  std::vector<std::wstring> Names() const;

 private:
  std::filesystem::path path_;
};

Bytes ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const Bytes& bytes);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

// The test disks that ctest mounts (tests/windows/test_disks.sh).
enum class TestDisk {
  Small,  // drive S:, 8 MiB, for the disk-full tests
  Fat,    // drive F:, a 16 MiB FAT volume: no hard links
};

// The root of a test disk. Where it is missing (mounting not allowed here),
// an empty path, and the calling test is marked skipped, or failed under CI
// (CI set), where a path players take must not go untested.
std::filesystem::path RootOf(TestDisk disk);

// Fills the disk that `folder` is on, with files in that folder, so that
// `room` bytes are left free (whole clusters, at least `room`). What it
// wrote there before is replaced.
void FillDiskLeaving(const std::filesystem::path& folder, std::uint64_t room);

// Folder of the running test program.
std::filesystem::path ProgramFolder();

// Clears the attributes that would stop a folder from being removed.
void MakeWritable(const std::filesystem::path& path);

}  // namespace testing_support
