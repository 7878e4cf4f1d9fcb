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

// The small disk (drive S:, 8 MiB) that ctest mounts for the disk-full
// tests, or an empty path where mounting is not allowed.
std::filesystem::path SmallDisk();

// Folder of the running test program.
std::filesystem::path ProgramFolder();

// Clears the attributes that would stop a folder from being removed.
void MakeWritable(const std::filesystem::path& path);

}  // namespace testing_support
