// The end-to-end tests' entry point: which build's programs to run.
//
//   e2e_tests [gtest options] --programs=FOLDER
//
// FOLDER is a build's bin folder (its samples are in FOLDER\..\samples).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "e2e_fixture.h"

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::filesystem::path programs;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view argument = argv[i];
    if (argument.starts_with(L"--programs=")) {
      programs = argument.substr(11);
    } else {
      std::fwprintf(stderr, L"e2e_tests: unknown argument %ls\n", argv[i]);
      return 2;
    }
  }
  if (programs.empty() || !std::filesystem::exists(programs / L"Updater.exe")) {
    std::fwprintf(stderr,
                  L"e2e_tests: no Updater.exe in --programs=%ls (build that preset first)\n",
                  programs.c_str());
    return 2;
  }
  e2e::SetProgramsFolder(programs);
  std::printf("programs under test: %ls\n", programs.c_str());
  return RUN_ALL_TESTS();
}
