// Players start the updater where their browser saved it, a folder that
// holds whatever else was saved there, and it may run elevated. DLLs placed
// in that folder, or in the current folder, under the names of DLLs the
// system loads (for the program or on behalf of its own DLLs) are never
// loaded, and the update goes through as usual.
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "e2e_fixture.h"
#include "text.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The DLL names Wine is told to look for on disk first ("name,...=n,b" in
// WINEDLLOVERRIDES; see tests/e2e/CMakeLists.txt): the names to plant.
std::vector<std::wstring> NativeFirstNames() {
  wchar_t overrides[4096] = {};
  GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, std::size(overrides));
  std::vector<std::wstring> names;
  std::wstring_view rest = overrides;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(L';'), rest.size());
    const std::wstring_view entry = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::size_t equals = entry.find(L'=');
    if (equals == std::wstring_view::npos || !entry.substr(equals + 1).starts_with(L"n")) continue;
    for (std::wstring_view list = entry.substr(0, equals); !list.empty();) {
      const std::size_t comma = std::min(list.find(L','), list.size());
      std::wstring name(list.substr(0, comma));
      list.remove_prefix(std::min(comma + 1, list.size()));
      names.push_back(name.find(L'.') == std::wstring::npos ? name + L".dll" : name);
    }
  }
  return names;
}

using DllPlantingTest = UpdaterTest;

TEST_F(DllPlantingTest, NoDllIsTakenFromTheProgramsOrTheCurrentFolder) {
  testing_support::TempFolder downloads;
  testing_support::TempFolder current;
  testing_support::TempFolder records;
  const std::vector<std::wstring> planted = NativeFirstNames();
  ASSERT_GE(planted.size(), 20u) << "run with WINEDLLOVERRIDES naming the DLLs to plant as n,b "
                                    "(ctest does: tests/e2e/CMakeLists.txt)";
  const fs::path program = downloads.Path() / L"Updater.exe";
  fs::copy_file(ProgramPath(L"Updater.exe"), program);
  for (const std::wstring& name : planted) {
    fs::copy_file(ProgramPath(L"dll_marker.dll"), downloads.Path() / name);
    fs::copy_file(ProgramPath(L"dll_marker.dll"), current.Path() / name);
  }
  const fs::path loaded = records.Path() / L"loaded.txt";

  {
    const ScopedEnvironmentVariable marker(L"UPDATER_DLL_MARKER", loaded.c_str());
    driver::Process updater = Start(program, L"", std::nullopt, current.Path());
    UpdateToTheEnd(updater, WaitForMainWindow(updater));
  }
  // The marker writes one UTF-16 line per DLL loaded.
  const Bytes record = fs::exists(loaded) ? testing_support::ReadFileBytes(loaded) : Bytes{};
  const std::wstring loadedDlls(reinterpret_cast<const wchar_t*>(record.data()),
                                record.size() / sizeof(wchar_t));
  EXPECT_TRUE(loadedDlls.empty()) << "planted DLLs were loaded:\n"
                                  << updater::win::WideToUtf8(loadedDlls);
}

}  // namespace
}  // namespace e2e
