# 32-bit Windows (PE32, i386): the release build of the updater.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MINGW_PREFIX i686-w64-mingw32)
# The release program uses the win32 thread model: no threading runtime is
# linked in. The 32-bit Windows-side tests choose posix instead
# (toolchain-mingw-i686-posix.cmake).
if(NOT DEFINED MINGW_THREAD_MODEL)
  set(MINGW_THREAD_MODEL win32)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Windows-side tests run under Wine through ctest.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
