# Warnings and code-generation settings shared by every target.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)

if(UPDATER_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(UPDATER_FUZZ)
  # Coverage for the fuzzer and the sanitizers' checks in every library.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Unicode Win32 API throughout; keep <windows.h> lean.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
  # Small programs: drop unused code, strip symbols in release builds.
  add_compile_options(-ffunction-sections -fdata-sections)
  add_link_options(-Wl,--gc-sections)
  add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)
  # Address-space layout randomisation and no-execute data for every program.
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
  endif()
  # Reproducible programs: the same sources and payloads give the same bytes
  # in any folder, at any time. Paths the compiler records become relative
  # (the build folder lies inside the sources, so its mapping comes last and
  # wins). The link time stamp is SOURCE_DATE_EPOCH when it is set at
  # configure time, otherwise zero; ld reads that variable itself, so the
  # configured value is handed to every link whatever the build's environment.
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                      -ffile-prefix-map=${CMAKE_BINARY_DIR}/=)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not '$ENV{SOURCE_DATE_EPOCH}'")
    endif()
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH})
  else()
    add_link_options(-Wl,--no-insert-timestamp)
  endif()
endif()
