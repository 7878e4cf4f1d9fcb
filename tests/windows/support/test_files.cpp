#include "test_files.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// The same path in the form that lifts the 260-character limit.
fs::path LongForm(const fs::path& path) {
  return L"\\\\?\\" + path.wstring();
}

void RemoveTree(const fs::path& path) {
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(LongForm(path), ignored)) {
    MakeWritable(entry.path());
  }
  fs::remove_all(LongForm(path), ignored);
}

fs::path TemporaryFolder() {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  return temp;
}

}  // namespace

TempFolder::TempFolder() : TempFolder(TemporaryFolder()) {}

TempFolder::TempFolder(const fs::path& parent) {
  static std::atomic<int> counter{0};
  path_ = parent / (L"updater-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++));
  RemoveTree(path_);
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  RemoveTree(path_);
}

std::vector<std::wstring> TempFolder::Names() const {
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename().wstring());
  std::sort(names.begin(), names.end());
  return names;
}

Bytes ReadFileBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

void WriteFileBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

void WriteFileText(const fs::path& path, const std::string& text) {
  WriteFileBytes(path, Bytes(text.begin(), text.end()));
}

fs::path SmallDisk() {
  return GetDriveTypeW(L"S:\\") == DRIVE_NO_ROOT_DIR ? fs::path{} : fs::path(L"S:\\");
}

fs::path ProgramFolder() {
  wchar_t path[MAX_PATH * 4];
  GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  return fs::path(path).parent_path();
}

void MakeWritable(const fs::path& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace testing_support
