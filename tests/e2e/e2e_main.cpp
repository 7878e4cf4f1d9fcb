// The end-to-end tests' entry point: which build's programs to run, and at
// which DPI the display is.
//
//   e2e_tests [gtest options] --programs=FOLDER [--dpi=DPI]
//
// FOLDER is a build's bin folder (its samples are in FOLDER\..\samples).
// DPI is the display's (96 unless given); the run stops at once when the
// system's is another, rather than test the windows at a scale not meant.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "e2e_fixture.h"

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::filesystem::path programs;
  int dpi = 96;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view argument = argv[i];
    if (argument.starts_with(L"--programs=")) {
      programs = argument.substr(11);
    } else if (argument.starts_with(L"--dpi=")) {
      dpi = _wtoi(argv[i] + 6);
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
  const HDC screen = GetDC(nullptr);
  const int systemDpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  if (systemDpi != dpi) {
    std::fwprintf(stderr, L"e2e_tests: the display is at %d DPI, not at --dpi=%d\n", systemDpi,
                  dpi);
    return 2;
  }
  e2e::SetProgramsFolder(programs);
  e2e::SetDisplayDpi(dpi);
  std::printf("programs under test: %ls, at %d DPI\n", programs.c_str(), dpi);
  return RUN_ALL_TESTS();
}
