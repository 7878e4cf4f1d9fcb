# 32-bit Windows with the posix thread model, which GoogleTest needs: the
# Windows-side tests built as 32-bit programs, as the updater players get is.
set(MINGW_THREAD_MODEL posix)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-i686.cmake)
