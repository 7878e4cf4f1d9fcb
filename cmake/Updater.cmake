# The program's icon, drawn by a host tool (see resources/).
set(UPDATER_ICON ${CMAKE_BINARY_DIR}/resources/mainicon.ico)

# The manifest, with the game's names (cmake/GameIdentity.cmake).
set(UPDATER_MANIFEST ${CMAKE_BINARY_DIR}/resources/updater.manifest)
configure_file(${PROJECT_SOURCE_DIR}/resources/updater.manifest.in ${UPDATER_MANIFEST} @ONLY)

# The version in the programs' version block is that of the game files they
# deliver, so a file's properties tell which update it is.
set(UPDATER_DELIVERED_VERSION "" CACHE STRING
    "Game version the updater delivers, X.Y.Z.W: its file and product version (empty: the project's)")
set(UPDATER_VERSION_TEXT ${UPDATER_DELIVERED_VERSION})
if(NOT UPDATER_VERSION_TEXT)
  set(UPDATER_VERSION_TEXT
      ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0)
endif()
if(NOT UPDATER_VERSION_TEXT MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$"
   OR CMAKE_MATCH_1 GREATER 65535 OR CMAKE_MATCH_2 GREATER 65535
   OR CMAKE_MATCH_3 GREATER 65535 OR CMAKE_MATCH_4 GREATER 65535)
  message(FATAL_ERROR "UPDATER_DELIVERED_VERSION: '${UPDATER_VERSION_TEXT}' is not X.Y.Z.W "
                      "with numbers from 0 to 65535")
endif()
string(REPLACE "." "," UPDATER_VERSION_NUMBERS ${UPDATER_VERSION_TEXT})

set(UPDATER_PACK_LEVEL best CACHE STRING
    "How hard the payloads are packed: best (smallest program) or fast")
set_property(CACHE UPDATER_PACK_LEVEL PROPERTY STRINGS best fast)
if(NOT UPDATER_PACK_LEVEL MATCHES "^(best|fast)$")
  message(FATAL_ERROR "UPDATER_PACK_LEVEL: '${UPDATER_PACK_LEVEL}' is neither best nor fast")
endif()

# pack_payload(OUTPUT container INPUT file [DEPENDS targets...])
#
# Packs a file into a container with the host packer at UPDATER_PACK_LEVEL,
# again whenever the file changes.
function(pack_payload)
  cmake_parse_arguments(ARG "" "OUTPUT;INPUT" "DEPENDS" ${ARGN})
  get_filename_component(dir ${ARG_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${YBPACK} pack ${ARG_INPUT} -o ${ARG_OUTPUT} --level ${UPDATER_PACK_LEVEL}
    DEPENDS ${ARG_INPUT} ${YBPACK} host_tools ${ARG_DEPENDS}
    COMMENT "Packing ${ARG_OUTPUT}"
    VERBATIM)
endfunction()

# add_updater(NAME EXE file DAT file [FROM folder...] [WITH_WHOLE_FILES]
#             [DEPENDS targets...] [FAULT_POINTS source])
#
# Builds one updater program that delivers the two given files, embedded
# with the icon, manifest and version block. Without FROM it carries both
# files whole: each packed into a container (repacked when the file
# changes), with their checksums recorded. With FROM it is a patch updater:
# each FROM folder holds an older installed version (its two game files,
# GAME_EXE_FILE and GAME_DAT_FILE), and the program carries, for each file, a
# patch from the version that differs, or a patch set from those that do where
# two or more differ, with their index (cmake/MakePatches.cmake); WITH_WHOLE_FILES adds
# the whole files too, for a player whose file is of no version given.
# FAULT_POINTS names the source that decides where a test build fails on
# purpose, in the update (engine/win/fault_points.h) and in the windows
# (shell/window_fault_points.h); the updater players get fails nowhere.
function(add_updater name)
  cmake_parse_arguments(ARG "WITH_WHOLE_FILES" "EXE;DAT;FAULT_POINTS" "FROM;DEPENDS" ${ARGN})
  if(NOT ARG_FAULT_POINTS)
    set(ARG_FAULT_POINTS ${PROJECT_SOURCE_DIR}/engine/win/no_faults.cpp
                         ${PROJECT_SOURCE_DIR}/shell/no_window_faults.cpp)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/payloads/${name})
  set(ICON_FILE ${UPDATER_ICON})
  set(MANIFEST_FILE ${UPDATER_MANIFEST})
  set(PAYLOAD_RC ${dir}/payloads.rc)
  set(payload_lines "")
  set(payload_files "")

  if(NOT ARG_FROM OR ARG_WITH_WHOLE_FILES)
    set(exe_container ${dir}/${GAME_EXE_RESOURCE}.yb)
    set(dat_container ${dir}/${GAME_DAT_RESOURCE}.yb)
    set(checksums ${dir}/${GAME_CHECKSUMS_RESOURCE}.txt)
    pack_payload(OUTPUT ${exe_container} INPUT ${ARG_EXE} DEPENDS ${ARG_DEPENDS})
    pack_payload(OUTPUT ${dat_container} INPUT ${ARG_DAT} DEPENDS ${ARG_DEPENDS})
    add_custom_command(OUTPUT ${checksums}
      COMMAND ${YBPACK} checksum ${GAME_EXE_RESOURCE}=${exe_container}
              ${GAME_DAT_RESOURCE}=${dat_container} -o ${checksums}
      DEPENDS ${exe_container} ${dat_container} ${YBPACK}
      VERBATIM)
    string(APPEND payload_lines "${GAME_EXE_RESOURCE} RCDATA \"${exe_container}\"\n"
                                "${GAME_DAT_RESOURCE} RCDATA \"${dat_container}\"\n"
                                "${GAME_CHECKSUMS_RESOURCE} RCDATA \"${checksums}\"\n")
    list(APPEND payload_files ${exe_container} ${dat_container} ${checksums})
  endif()

  if(ARG_FROM)
    set(old_files "")
    foreach(folder ${ARG_FROM})
      list(APPEND old_files ${folder}/${GAME_EXE_FILE} ${folder}/${GAME_DAT_FILE})
    endforeach()
    list(JOIN ARG_FROM "|" old_dirs)
    set(patches_rc ${dir}/patches.rc)
    set(patch_index ${dir}/${GAME_PATCH_INDEX_RESOURCE}.txt)
    add_custom_command(OUTPUT ${patches_rc} ${patch_index} ${dir}/patch_plan.txt
      COMMAND ${CMAKE_COMMAND} -DYBPACK=${YBPACK} -DOUT_DIR=${dir} -DNEW_EXE=${ARG_EXE}
              -DNEW_DAT=${ARG_DAT} -DOLD_DIRS=${old_dirs}
              -P ${PROJECT_SOURCE_DIR}/cmake/MakePatches.cmake
      DEPENDS ${ARG_EXE} ${ARG_DAT} ${old_files} ${YBPACK} host_tools ${ARG_DEPENDS}
              ${PROJECT_SOURCE_DIR}/cmake/MakePatches.cmake ${GAME_IDENTITY_FILE}
      COMMENT "Making the patches of ${name}"
      VERBATIM)
    string(APPEND payload_lines "#include \"${patches_rc}\"\n")
    list(APPEND payload_files ${patches_rc} ${patch_index})
  endif()

  file(GENERATE OUTPUT ${PAYLOAD_RC} CONTENT "${payload_lines}")
  configure_file(${PROJECT_SOURCE_DIR}/resources/updater.rc.in ${dir}/updater.rc @ONLY)
  set_source_files_properties(${dir}/updater.rc PROPERTIES
    OBJECT_DEPENDS "${PAYLOAD_RC};${payload_files};${ICON_FILE};${MANIFEST_FILE}")
  add_custom_target(${name}_resources DEPENDS ${payload_files})

  add_executable(${name} WIN32 ${PROJECT_SOURCE_DIR}/shell/main.cpp
                         ${PROJECT_SOURCE_DIR}/shell/terminate.cpp ${ARG_FAULT_POINTS} ${dir}/updater.rc)
  add_dependencies(${name} ${name}_resources updater_icon)
  target_link_libraries(${name} PRIVATE dll_loading updater_shell)
  # Sections laid out in the file as in memory (4 KiB pages): the system then
  # maps the payloads straight from the file instead of copying the whole
  # image at start, and touching them first costs a fraction.
  target_link_options(${name} PRIVATE -municode -Wl,--file-alignment,0x1000)
endfunction()
