// Measures an update of a game of real size: the updater driven as a player
// would drive it (start pressed, the completion box awaited), against
// copying the same files with CopyFileW and flushing them to disk with
// FlushFileBuffers, the two taking turns in the same run. Then where the
// updater's time goes: its path from container to flushed file, step by
// step, in this process. Prints markdown tables.
//
//   update_bench UPDATER.exe GAME-FOLDER NEW-TORUMIKA.EXE NEW-kv_data.kvb COPY-FOLDER [TURNS]
//
// The folders must exist. GAME-FOLDER is recorded as the updater's install
// folder; before each turn it gets small old game files. The updater must
// carry NEW-TORUMIKA.EXE and NEW-kv_data.kvb; what it writes is compared with
// them after the first turn.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_sink.h"
#include "decoder.h"
#include "driver.h"
#include "file_sink.h"
#include "payload_digest.h"
#include "text.h"
#include "unique_handle.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using updater::win::UniqueFile;

// The game's two files: their names in the install folder and the
// resources that carry them.
struct GameFile {
  const wchar_t* name;
  const wchar_t* resource;
};
constexpr GameFile kGameFiles[] = {{L"TORUMIKA.EXE", L"EXE"}, {L"kv_data.kvb", L"DAT"}};

std::string Utf8(std::wstring_view text) {
  return updater::win::WideToUtf8(text);
}

[[noreturn]] void Fail(const std::string& why) {
  throw std::runtime_error(why);
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median time of `work` over `samples` calls, each after `prepare` (not timed).
double MedianSeconds(
    const std::function<void()>& work, int samples, const std::function<void()>& prepare = [] {}) {
  std::vector<double> seconds;
  for (int i = 0; i < samples; ++i) {
    prepare();
    const Clock::time_point start = Clock::now();
    work();
    seconds.push_back(SecondsSince(start));
  }
  return Median(seconds);
}

UniqueFile CreateNewFile(const std::wstring& path) {
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) Fail("cannot create " + Utf8(path));
  return file;
}

std::uint64_t FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    Fail("cannot read " + Utf8(path));
  }
  return std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

bool SameContents(const std::wstring& a, const std::wstring& b) {
  const UniqueFile first(CreateFileW(a.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  const UniqueFile second(CreateFileW(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!first || !second) return false;
  std::vector<char> x(1 << 20), y(1 << 20);
  for (;;) {
    DWORD gotX = 0, gotY = 0;
    if (!ReadFile(first.Get(), x.data(), static_cast<DWORD>(x.size()), &gotX, nullptr) ||
        !ReadFile(second.Get(), y.data(), static_cast<DWORD>(y.size()), &gotY, nullptr) ||
        gotX != gotY || !std::equal(x.begin(), x.begin() + gotX, y.begin())) {
      return false;
    }
    if (gotX == 0) return true;
  }
}

// ---- The updater, driven ----

void RecordInstallFolder(const std::wstring& folder) {
  const std::wstring withSeparator = folder + L"\\";
  if (RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\MIRAVE\\TORUMIKA", L"GameDir", REG_SZ,
                      withSeparator.c_str(),
                      static_cast<DWORD>((withSeparator.size() + 1) * sizeof(wchar_t))) !=
      ERROR_SUCCESS) {
    Fail("cannot record the install folder in the registry");
  }
}

void PutOldGameFiles(const std::wstring& folder) {
  for (const GameFile& file : kGameFiles) {
    const UniqueFile old = CreateNewFile(folder + L"\\" + file.name);
    DWORD written = 0;
    WriteFile(old.Get(), "old game\n", 9, &written, nullptr);
  }
}

// From pressing start to the completion box.
double UpdateSeconds(const std::wstring& updaterPath) {
  driver::Process updater = driver::Process::Start(updaterPath);
  const HWND window = driver::WaitForTopLevel(updater.Id(), L"TForm1", L"アップデーター", 2min);
  if (!window) Fail("the updater's main window did not appear");
  const HWND start = driver::Child(window, L"Button", L"アップデート開始");
  if (!start) Fail("the main window has no start button");
  const Clock::time_point pressed = Clock::now();
  driver::Click(start);
  const auto box = driver::WaitForMessageBox(updater.Id(), 15min);
  const double seconds = SecondsSince(pressed);
  if (!box || box->text != L"アップデート完了しました") {
    Fail("the update did not complete: " + (box ? Utf8(box->text) : std::string("no message box")));
  }
  driver::PressMessageBoxButton(*box, L"OK");
  if (updater.WaitForExit(1min) != 0u) Fail("the updater did not end with exit code 0");
  return seconds;
}

// ---- The reference: the same files copied and flushed ----

void FlushFile(const std::wstring& path) {
  const UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file || !FlushFileBuffers(file.Get())) Fail("cannot flush " + Utf8(path));
}

void CopyGameFiles(const std::vector<std::wstring>& sources, const std::wstring& folder,
                   bool flush) {
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::wstring target = folder + L"\\" + kGameFiles[i].name;
    if (!CopyFileW(sources[i].c_str(), target.c_str(), FALSE))
      Fail("cannot copy to " + Utf8(target));
    if (flush) FlushFile(target);
  }
}

void RemoveCopies(const std::wstring& folder) {
  for (const GameFile& file : kGameFiles)
    DeleteFileW((folder + L"\\" + file.name).c_str());
}

// ---- The updater's path, step by step, in this process ----

std::span<const std::uint8_t> Resource(HMODULE module, const wchar_t* name) {
  const HRSRC info = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  const HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) Fail("the updater has no resource " + Utf8(name));
  return {static_cast<const std::uint8_t*>(bytes), SizeofResource(module, info)};
}

enum class Step { Decode, DecodeAndCrc, Write, WriteAndFlush };

// Decodes both payloads as far as `step` goes: into nothing, into the
// digest, through the digest into a new file in `folder`, and that file
// flushed. The files are removed afterwards (not timed).
double PayloadPathSeconds(HMODULE updater, const std::wstring& folder, Step step) {
  const auto work = [&] {
    for (const GameFile& file : kGameFiles) {
      const auto container = Resource(updater, file.resource);
      if (step == Step::Decode) {
        updater::DiscardingSink nothing;
        updater::DecodePayload(container, nothing);
        continue;
      }
      if (step == Step::DecodeAndCrc) {
        updater::DigestSink digest;
        updater::DecodePayload(container, digest);
        continue;
      }
      const UniqueFile target = CreateNewFile(folder + L"\\" + file.name);
      updater::win::FileSink fileSink(target.Get());
      updater::DigestSink digest(fileSink);
      updater::DecodePayload(container, digest);
      if (step == Step::WriteAndFlush && !FlushFileBuffers(target.Get())) Fail("flush failed");
    }
  };
  return MedianSeconds(work, 3, [&] { RemoveCopies(folder); });
}

double MBps(std::uint64_t bytes, double seconds) {
  return bytes / seconds / 1e6;
}

int Run(int argc, wchar_t** argv) {
  if (argc != 6 && argc != 7) {
    Fail(
        "usage: update_bench UPDATER.exe GAME-FOLDER NEW-TORUMIKA.EXE NEW-kv_data.kvb "
        "COPY-FOLDER [TURNS]");
  }
  const std::wstring updaterPath = argv[1], gameFolder = argv[2], copyFolder = argv[5];
  const std::vector<std::wstring> newFiles = {argv[3], argv[4]};
  const int turns = argc == 7 ? std::stoi(argv[6]) : 5;
  std::uint64_t gameBytes = 0;
  for (const std::wstring& file : newFiles)
    gameBytes += FileSize(file);

  RecordInstallFolder(gameFolder);
  std::vector<double> updateSeconds, copySeconds;
  for (int turn = 0; turn < turns; ++turn) {
    std::fprintf(stderr, "turn %d of %d\n", turn + 1, turns);
    PutOldGameFiles(gameFolder);
    updateSeconds.push_back(UpdateSeconds(updaterPath));
    if (turn == 0) {
      for (std::size_t i = 0; i < newFiles.size(); ++i) {
        if (!SameContents(gameFolder + L"\\" + kGameFiles[i].name, newFiles[i])) {
          Fail("the updater wrote a " + Utf8(kGameFiles[i].name) + " that differs from " +
               Utf8(newFiles[i]));
        }
      }
    }
    RemoveCopies(copyFolder);
    const Clock::time_point start = Clock::now();
    CopyGameFiles(newFiles, copyFolder, true);
    copySeconds.push_back(SecondsSince(start));
  }
  const double update = Median(updateSeconds), copy = Median(copySeconds);

  std::fprintf(stderr, "the updater's path, step by step\n");
  const HMODULE updater = LoadLibraryExW(updaterPath.c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!updater) Fail("cannot load " + Utf8(updaterPath) + " as a data file");
  const struct {
    const char* name;
    double seconds;
  } steps[] = {
      {"decode (into nothing)", PayloadPathSeconds(updater, copyFolder, Step::Decode)},
      {"decode + CRC-32", PayloadPathSeconds(updater, copyFolder, Step::DecodeAndCrc)},
      {"decode + CRC-32 + WriteFile to a new file",
       PayloadPathSeconds(updater, copyFolder, Step::Write)},
      {"the same + FlushFileBuffers (the updater's staging)",
       PayloadPathSeconds(updater, copyFolder, Step::WriteAndFlush)},
      {"CopyFileW", MedianSeconds([&] { CopyGameFiles(newFiles, copyFolder, false); }, 3,
                                  [&] { RemoveCopies(copyFolder); })},
      {"CopyFileW + FlushFileBuffers",
       MedianSeconds([&] { CopyGameFiles(newFiles, copyFolder, true); }, 3,
                     [&] { RemoveCopies(copyFolder); })},
  };
  FreeLibrary(updater);
  RemoveCopies(copyFolder);

  std::printf("| update of %llu bytes (median of %d turns, taking turns) | seconds | MB/s |\n",
              static_cast<unsigned long long>(gameBytes), turns);
  std::printf("|---|--:|--:|\n");
  std::printf("| the updater: start pressed to completion box | %.3f | %.0f |\n", update,
              MBps(gameBytes, update));
  std::printf("| CopyFileW + FlushFileBuffers of the same files | %.3f | %.0f |\n", copy,
              MBps(gameBytes, copy));
  std::printf("| **updater / copy** | **%.2f** | |\n", update / copy);
  std::printf("\n| the updater's path in process (median of 3) | seconds | MB/s |\n");
  std::printf("|---|--:|--:|\n");
  for (const auto& step : steps) {
    std::printf("| %s | %.3f | %.0f |\n", step.name, step.seconds, MBps(gameBytes, step.seconds));
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "update_bench: %s\n", error.what());
    return 1;
  }
}
