# System DLLs loaded at the first call of one of their functions, not at start.
#
# The DLLs a program imports are loaded before any of its code runs, together
# with the DLLs those import in turn, which the system looks for in the
# program's own folder first unless it counts them among its KnownDLLs (Wine
# counts none). The updater imports only kernel32 and the C runtime that way.
# The others are bound lazily (cmake/make_lazy_imports.sh): loaded at their
# first call, after the entry routine has limited DLL loads to the system
# folder (shell/dll_search.h). The common controls then also come through
# the manifest's activation context, as version 6.
#
#   lazy_import_sources(VARIABLE dll...)
#
# sets VARIABLE to the generated assembly sources, one per DLL, made at
# configure time from the toolchain's import libraries.
function(lazy_import_sources variable)
  find_program(MINGW_NM NAMES ${MINGW_PREFIX}-nm REQUIRED)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(machine x86_64)
  else()
    set(machine i386)
  endif()
  set(script ${PROJECT_SOURCE_DIR}/cmake/make_lazy_imports.sh)
  set(dir ${CMAKE_BINARY_DIR}/lazy-imports)
  file(MAKE_DIRECTORY ${dir})
  set(sources "")
  foreach(dll ${ARGN})
    find_file(import_library_${dll} lib${dll}.a PATHS /usr/${MINGW_PREFIX}/lib NO_DEFAULT_PATH
              REQUIRED)
    set(output ${dir}/${dll}.s)
    if(NOT EXISTS ${output} OR ${script} IS_NEWER_THAN ${output})
      execute_process(
        COMMAND ${script} ${MINGW_NM} ${import_library_${dll}} ${dll}.dll ${machine} ${output}
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    list(APPEND sources ${output})
  endforeach()
  set(${variable} ${sources} PARENT_SCOPE)
endfunction()
