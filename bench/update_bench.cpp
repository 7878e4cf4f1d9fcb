// Measures an update of a game of real size: the updater driven as a player
// would drive it (start pressed, the completion box awaited), against
// copying the same files with CopyFileW and flushing them to disk with
// FlushFileBuffers. Then where the updater's time goes: its phases seen from
// outside, the same program with small files, and in this process its update
// sequence and what decoding the payloads costs the processor. Every
// contender takes its turn in every round; the figures are medians. Then,
// in updates of their own, how long the window left a message unanswered
// at most while the update ran. Prints markdown tables.
//
//   update_bench UPDATER.exe SMALL-UPDATER.exe GAME-FOLDER NEW-EXE NEW-DAT
//                COPY-FOLDER PATCH-UPDATER.exe NEXT-EXE NEXT-DAT [TURNS]
//
// The folders must exist. GAME-FOLDER is recorded as the updater's install
// folder; before each turn it gets small old game files. UPDATER.exe must
// carry NEW-EXE and NEW-DAT, the game's two files; what it writes is
// compared with them after the first turn. SMALL-UPDATER.exe is the same program carrying
// small files: its update shows what does not grow with the game's size.
// PATCH-UPDATER.exe is a patch updater from the NEW files (installed) to the
// NEXT ones, carrying the NEXT files whole as well: it patches the NEW files,
// and writes the NEXT files whole over files of no known version, a
// whole-file update of the same files by the same program; what it writes
// either way is compared with them after the first turn. Then the private
// memory of each updater, idle and at its peak.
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
#include "container_decoder.h"
#include "driver.h"
#include "game_identity.h"
#include "old_game_file.h"
#include "patch_decoder.h"
#include "payload_checksum.h"
#include "payload_table.h"
#include "staged_contents.h"
#include "staged_payload.h"
#include "text.h"
#include "unique_handle.h"
#include "update_sequence.h"
#include "visible_names.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using updater::win::UniqueFile;

using updater::PayloadRow;
using updater::PayloadTable;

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
  if (RegSetKeyValueW(HKEY_CURRENT_USER, game_identity::kRegistryKey,
                      game_identity::kInstallDirValue, REG_SZ, withSeparator.c_str(),
                      static_cast<DWORD>((withSeparator.size() + 1) * sizeof(wchar_t))) !=
      ERROR_SUCCESS) {
    Fail("cannot record the install folder in the registry");
  }
}

void PutOldGameFiles(const std::wstring& folder) {
  for (const PayloadRow& row : PayloadTable) {
    const UniqueFile old = CreateNewFile(folder + L"\\" + row.fileName);
    DWORD written = 0;
    WriteFile(old.Get(), "old game\n", 9, &written, nullptr);
  }
}

// One update, timed from pressing start: until the data file's staging
// begins (the executable is staged by then), until that staged file is gone
// (the data file staged, flushed, and both files put in place), and until
// the completion box shows.
struct UpdateTimes {
  double dataStagingBegins = 0;
  double filesReplaced = 0;
  double completionBox = 0;
  double longestSilence = 0;  // when probed
  // The updater's private memory, before start was pressed and at its peak
  // by the completion box.
  std::uint64_t idleMemory = 0;
  std::uint64_t peakMemory = 0;
};

// How the update is watched: its phases timed, its window probed (which
// slows it: not timed), or neither.
enum class Watch { Phases, Window, CompletionOnly };

UpdateTimes RunUpdate(const std::wstring& updaterPath, const std::wstring& gameFolder,
                      Watch watch) {
  const bool timePhases = watch == Watch::Phases;
  driver::Process updater = driver::Process::Start(updaterPath);
  const HWND window = driver::WaitForTopLevel(updater, visible::kMainWindowClass,
                                              visible::kMainWindowCaption, 2min);
  if (!window) Fail("the updater's main window did not appear");
  const HWND start = driver::Child(window, L"Button", visible::kStartButtonCaption);
  if (!start) Fail("the main window has no start button");
  // The data file, staged under this name beside its target.
  const std::wstring stagedData =
      updater::StagedFileName(gameFolder + L"\\" + PayloadTable[1].fileName);
  const auto staged = [&] {
    return GetFileAttributesW(stagedData.c_str()) != INVALID_FILE_ATTRIBUTES;
  };

  UpdateTimes times;
  if (const auto memory = updater.Memory()) times.idleMemory = memory->now;
  const Clock::time_point pressed = Clock::now();
  driver::Click(start);
  // The staged file is looked for every 10 ms, and no window is asked for
  // meanwhile: under Wine each look goes through the wine server, which
  // the updater needs too (a tighter poll slows the update it measures).
  // (A small update may stage its data file too quickly to be seen.)
  const auto deadline = pressed + 15min;
  while (timePhases && !staged() && updater.Running() && Clock::now() < deadline)
    Sleep(10);
  times.dataStagingBegins = SecondsSince(pressed);
  while (timePhases && staged() && updater.Running() && Clock::now() < deadline)
    Sleep(10);
  times.filesReplaced = SecondsSince(pressed);
  // The window asked, as Windows asks before it calls one not responding,
  // every 10 ms until the box shows.
  while (watch == Watch::Window && updater.Running() && Clock::now() < deadline &&
         !driver::FindTopLevel(updater.Id(), L"#32770")) {
    const driver::Probe probe = driver::ProbeWindow(window, 5s);
    times.longestSilence =
        std::max(times.longestSilence, std::chrono::duration<double>(probe.elapsed).count());
    Sleep(10);
  }
  const auto box = driver::WaitForMessageBox(updater, times.peakMemory, 15min);
  times.completionBox = SecondsSince(pressed);
  if (!box || box->text != visible::kCompletionText) {
    Fail("the update did not complete: " + (box ? Utf8(box->text) : std::string("no message box")));
  }
  driver::PressMessageBoxButton(*box, L"OK");
  if (updater.WaitForExit(1min) != 0u) Fail("the updater did not end with exit code 0");
  return times;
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
    const std::wstring target = folder + L"\\" + PayloadTable[i].fileName;
    if (!CopyFileW(sources[i].c_str(), target.c_str(), FALSE))
      Fail("cannot copy to " + Utf8(target));
    if (flush) FlushFile(target);
  }
}

// The files NEW-EXE and NEW-DAT installed, the version the patch updater
// updates; written to the disk before the update is timed.
void PutInstalledGameFiles(const std::vector<std::wstring>& sources, const std::wstring& folder) {
  CopyGameFiles(sources, folder, true);
}

void RemoveCopies(const std::wstring& folder) {
  for (const PayloadRow& row : PayloadTable)
    DeleteFileW((folder + L"\\" + row.fileName).c_str());
}

// ---- The updater's path, step by step, in this process ----

std::span<const std::uint8_t> Resource(HMODULE module, const wchar_t* name) {
  const HRSRC info = FindResourceW(module, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  const HGLOBAL loaded = info ? LoadResource(module, info) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) Fail("the updater has no resource " + Utf8(name));
  return {static_cast<const std::uint8_t*>(bytes), SizeofResource(module, info)};
}

// Decodes both payloads into nothing, or into their checksum: what the
// processor spends on them.
void DecodePayloads(HMODULE updater, bool withCrc) {
  for (const PayloadRow& row : PayloadTable) {
    const auto container = Resource(updater, row.resourceName);
    updater::DiscardingSink nothing;
    updater::ChecksumSink checksum;
    updater::DecodePayload(container,
                           withCrc ? static_cast<updater::ByteSink&>(checksum) : nothing);
  }
}

// The whole of a file, in memory.
std::vector<std::uint8_t> WholeFile(const std::wstring& path) {
  const UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER size{};
  if (!file || !GetFileSizeEx(file.Get(), &size)) Fail("cannot read " + Utf8(path));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
  for (std::size_t done = 0; done < bytes.size();) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 30));
    DWORD got = 0;
    if (!ReadFile(file.Get(), bytes.data() + done, chunk, &got, nullptr) || got == 0) {
      Fail("cannot read " + Utf8(path));
    }
    done += got;
  }
  return bytes;
}

// Applies each patch of a patch updater to the installed file it is from
// (the game's files as given), writing nothing: the result is compared
// with the next version, held in memory, which also gives the bytes that
// the decoder reads back. What the processor and the reads cost.
void ApplyPatches(HMODULE patchUpdater, const std::vector<std::wstring>& installed,
                  const std::vector<std::vector<std::uint8_t>>& next) {
  updater::win::HoldPatience patience;
  for (std::size_t i = 0; i < installed.size(); ++i) {
    auto old = updater::win::OldGameFile::Open(updater::win::FilePath(installed[i]), patience);
    if (!old) Fail("no file " + Utf8(installed[i]));
    const std::wstring name =
        std::wstring(PayloadTable[i].resourceName) + game_identity::kPatchResourceInfix + L"1";
    updater::ComparingSink compared(next[i]);
    updater::ApplyPatch(Resource(patchUpdater, name.c_str()), *old, compared,
                        {.threads = updater::DecodingThreads()});
    if (!compared.Matched())
      Fail("a patch made other bytes than " + Utf8(installed[i]) + "'s next version");
  }
}

// Takes each installed file's digest, as the patch updater does beside the
// rebuild.
void DigestInstalledFiles(const std::vector<std::wstring>& installed) {
  updater::win::HoldPatience patience;
  for (const std::wstring& path : installed) {
    auto old = updater::win::OldGameFile::Open(updater::win::FilePath(path), patience);
    if (!old) Fail("no file " + Utf8(path));
    updater::DigestOldFile(*old);
  }
}

double MBps(std::uint64_t bytes, double seconds) {
  return bytes / seconds / 1e6;
}

struct Contender {
  const char* name;
  std::function<double()> seconds;  // one timed run (its preparation not timed)
  std::vector<double> runs;
};

// Times `work` after `prepare`.
double Timed(const std::function<void()>& prepare, const std::function<void()>& work) {
  prepare();
  const Clock::time_point start = Clock::now();
  work();
  return SecondsSince(start);
}

// Writes what is still unwritten of the copies to disk (not timed), so that
// no contender leaves the disk busy for the next one.
void SettleCopies(const std::wstring& folder) {
  for (const PayloadRow& row : PayloadTable) {
    const std::wstring path = folder + L"\\" + row.fileName;
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) FlushFile(path);
  }
}

void PrintTable(const char* title, std::vector<Contender>& contenders, std::uint64_t bytes) {
  std::printf("\n| %s | seconds | MB/s |\n|---|--:|--:|\n", title);
  for (Contender& contender : contenders) {
    const double seconds = Median(contender.runs);
    std::printf("| %s | %.3f | %.0f |\n", contender.name, seconds, MBps(bytes, seconds));
  }
}

int Run(int argc, wchar_t** argv) {
  if (argc != 10 && argc != 11) {
    Fail(
        "usage: update_bench UPDATER.exe SMALL-UPDATER.exe GAME-FOLDER NEW-EXE "
        "NEW-DAT COPY-FOLDER PATCH-UPDATER.exe NEXT-EXE NEXT-DAT "
        "[TURNS]");
  }
  const std::wstring updaterPath = argv[1], smallUpdaterPath = argv[2], gameFolder = argv[3],
                     copyFolder = argv[6], patchUpdaterPath = argv[7];
  const std::vector<std::wstring> newFiles = {argv[4], argv[5]};
  const std::vector<std::wstring> nextFiles = {argv[8], argv[9]};
  const int turns = argc == 11 ? std::stoi(argv[10]) : 5;
  std::uint64_t gameBytes = 0, nextBytes = 0;
  for (const std::wstring& file : newFiles)
    gameBytes += FileSize(file);
  for (const std::wstring& file : nextFiles)
    nextBytes += FileSize(file);
  // What the patches make, to compare their results with (and to read
  // back from) where they are applied in this process.
  std::vector<std::vector<std::uint8_t>> nextInMemory;
  for (const std::wstring& file : nextFiles)
    nextInMemory.push_back(WholeFile(file));
  RecordInstallFolder(gameFolder);
  const HMODULE updater = LoadLibraryExW(updaterPath.c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!updater) Fail("cannot load " + Utf8(updaterPath) + " as a data file");
  const HMODULE patchUpdater = LoadLibraryExW(
      patchUpdaterPath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!patchUpdater) Fail("cannot load " + Utf8(patchUpdaterPath) + " as a data file");

  const auto oldGame = [&] { PutOldGameFiles(gameFolder); };
  const auto noCopies = [&] { RemoveCopies(copyFolder); };
  // Decoding is timed warm (after one untimed run).
  const auto decode = [&](bool withCrc) {
    return [&, withCrc] {
      const auto work = [&] { DecodePayloads(updater, withCrc); };
      return Timed(work, work);
    };
  };
  const auto copy = [&](const std::vector<std::wstring>& files, bool flush) {
    return [&, flush] {
      const double seconds = Timed(noCopies, [&] { CopyGameFiles(files, copyFolder, flush); });
      SettleCopies(copyFolder);
      return seconds;
    };
  };
  UpdateTimes lastPatchUpdate;
  const auto patchUpdate = [&] {
    PutInstalledGameFiles(newFiles, gameFolder);
    lastPatchUpdate = RunUpdate(patchUpdaterPath, gameFolder, Watch::CompletionOnly);
    return lastPatchUpdate.completionBox;
  };
  const auto wholeUpdateOfTheNextVersion = [&] {
    oldGame();
    return RunUpdate(patchUpdaterPath, gameFolder, Watch::CompletionOnly).completionBox;
  };
  // The first two are the comparison; the others say where the time goes.
  UpdateTimes lastUpdate;
  std::vector<Contender> contenders = {
      {"the updater: start pressed to completion box",
       [&] {
         oldGame();
         lastUpdate = RunUpdate(updaterPath, gameFolder, Watch::Phases);
         return lastUpdate.completionBox;
       }},
      {"CopyFileW + FlushFileBuffers of the same files", copy(newFiles, true)},
      {"the updater: start pressed to the data file's staging (the executable staged)",
       [&] { return lastUpdate.dataStagingBegins; }},
      {"the updater: the data file staged, flushed, both files put in place",
       [&] { return lastUpdate.filesReplaced - lastUpdate.dataStagingBegins; }},
      {"the updater: then to the completion box",
       [&] { return lastUpdate.completionBox - lastUpdate.filesReplaced; }},
      {"the updater carrying the small sample files: start to completion box",
       [&] {
         oldGame();
         return RunUpdate(smallUpdaterPath, gameFolder, Watch::CompletionOnly).completionBox;
       }},
      {"its update sequence in this process (UpdateGameFiles, no window)",
       [&] {
         return Timed(oldGame, [&] { updater::UpdateGameFiles(gameFolder + L"\\", updater); });
       }},
      {"the same with the updater loaded anew (not timed) before it",
       [&] {
         HMODULE fresh = nullptr;
         const double seconds = Timed(
             [&] {
               oldGame();
               fresh = LoadLibraryExW(updaterPath.c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
             },
             [&] { updater::UpdateGameFiles(gameFolder + L"\\", fresh); });
         FreeLibrary(fresh);
         return seconds;
       }},
      {"decoding both payloads in this process", decode(false)},
      {"the same with their CRC-32", decode(true)},
      {"CopyFileW alone", copy(newFiles, false)},
      {"the patch updater: start pressed to completion box", patchUpdate},
      {"the same updater writing that version whole (files of no known version)",
       wholeUpdateOfTheNextVersion},
      {"CopyFileW + FlushFileBuffers of the next version's files", copy(nextFiles, true)},
      {"its update sequence in this process (UpdateGameFiles, no window)",
       [&] {
         return Timed([&] { PutInstalledGameFiles(newFiles, gameFolder); },
                      [&] { updater::UpdateGameFiles(gameFolder + L"\\", patchUpdater); });
       }},
      {"applying both patches in this process, compared in memory (ApplyPatch)",
       [&] {
         const auto work = [&] { ApplyPatches(patchUpdater, newFiles, nextInMemory); };
         return Timed(work, work);
       }},
      {"the installed files' digests in this process (DigestOldFile)",
       [&] {
         const auto work = [&] { DigestInstalledFiles(newFiles); };
         return Timed(work, work);
       }},
  };
  // The most memory each updater took beyond what it held idle.
  std::uint64_t wholeMemory[2] = {}, patchMemory[2] = {};  // idle, peak over idle
  const auto keepMost = [](std::uint64_t(&most)[2], const UpdateTimes& times) {
    most[0] = std::max(most[0], times.idleMemory);
    most[1] = std::max(most[1], times.peakMemory - std::min(times.peakMemory, times.idleMemory));
  };
  double longestSilence = 0;
  for (int turn = 0; turn < turns; ++turn) {
    std::fprintf(stderr, "turn %d of %d:", turn + 1, turns);
    for (Contender& contender : contenders) {
      contender.runs.push_back(contender.seconds());
      std::fprintf(stderr, " %.3f", contender.runs.back());
    }
    keepMost(wholeMemory, lastUpdate);
    keepMost(patchMemory, lastPatchUpdate);
    oldGame();
    longestSilence =
        std::max(longestSilence, RunUpdate(updaterPath, gameFolder, Watch::Window).longestSilence);
    std::fprintf(stderr, "\n");
    if (turn == 0) {
      // What the updater wrote (the small updater's run came after it).
      oldGame();
      RunUpdate(updaterPath, gameFolder, Watch::CompletionOnly);
      for (std::size_t i = 0; i < newFiles.size(); ++i) {
        if (!SameContents(gameFolder + L"\\" + PayloadTable[i].fileName, newFiles[i])) {
          Fail("the updater wrote a " + Utf8(PayloadTable[i].fileName) + " that differs from " +
               Utf8(newFiles[i]));
        }
      }
      for (const auto& update : {std::function<double()>(patchUpdate),
                                 std::function<double()>(wholeUpdateOfTheNextVersion)}) {
        update();
        for (std::size_t i = 0; i < nextFiles.size(); ++i) {
          if (!SameContents(gameFolder + L"\\" + PayloadTable[i].fileName, nextFiles[i])) {
            Fail("the patch updater wrote a " + Utf8(PayloadTable[i].fileName) +
                 " that differs from " + Utf8(nextFiles[i]));
          }
        }
      }
    }
  }
  FreeLibrary(patchUpdater);
  FreeLibrary(updater);
  RemoveCopies(copyFolder);

  const double update = Median(contenders[0].runs), reference = Median(contenders[1].runs);
  std::printf("An update of %llu bytes; every figure the median of %d runs, all taking turns.\n",
              static_cast<unsigned long long>(gameBytes), turns);
  std::vector<Contender> comparison(contenders.begin(), contenders.begin() + 2);
  PrintTable("update against copy", comparison, gameBytes);
  std::printf("| **updater / copy** | **%.2f** | |\n", update / reference);
  std::vector<Contender> parts(contenders.begin() + 2, contenders.end() - 6);
  PrintTable("where the time goes", parts, gameBytes);
  std::vector<Contender> patchComparison(contenders.end() - 6, contenders.end() - 3);
  PrintTable("patch update against a whole-file update and a copy (the next version)",
             patchComparison, nextBytes);
  const double patched = Median(patchComparison[0].runs);
  std::printf("| **patch update / whole-file update of the same files** | **%.2f** | |\n",
              patched / Median(patchComparison[1].runs));
  std::printf("| **patch update / copy** | **%.2f** | |\n",
              patched / Median(patchComparison[2].runs));
  std::vector<Contender> patchParts(contenders.end() - 3, contenders.end());
  PrintTable("where the patch update's time goes", patchParts, nextBytes);
  constexpr double kMiB = 1024.0 * 1024.0;
  std::printf(
      "\n| private memory (GetProcessMemoryInfo), the most in any turn | idle MiB | peak beyond "
      "idle MiB |\n|---|--:|--:|\n");
  std::printf("| the updater | %.1f | %.1f |\n", wholeMemory[0] / kMiB, wholeMemory[1] / kMiB);
  std::printf("| the patch updater | %.1f | %.1f |\n", patchMemory[0] / kMiB,
              patchMemory[1] / kMiB);
  std::printf(
      "\n| the window while the updater updates (%d updates of their own, probed every 10 ms) | "
      "ms |\n|---|--:|\n| longest silence: a message unanswered | %.0f |\n",
      turns, longestSilence * 1000);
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
