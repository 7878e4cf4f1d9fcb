# add_updater(NAME EXE file DAT file [DEPENDS targets...] [DEFINITIONS defs...])
#
# Builds one updater program carrying the two given files: each is packed
# into a container (repacked when the file changes), their digests recorded,
# and all of it embedded with the icon, manifest and version block.
function(add_updater name)
  cmake_parse_arguments(ARG "" "EXE;DAT" "DEPENDS;DEFINITIONS" ${ARGN})
  set(dir ${CMAKE_BINARY_DIR}/payloads/${name})
  set(PAYLOAD_EXE ${dir}/EXE.yb)
  set(PAYLOAD_DAT ${dir}/DAT.yb)
  set(PAYLOAD_DIGESTS ${dir}/CHECKSUMS.txt)
  set(ICON_FILE ${UPDATER_ICON})
  set(MANIFEST_FILE ${PROJECT_SOURCE_DIR}/resources/updater.manifest)

  foreach(kind EXE DAT)
    add_custom_command(OUTPUT ${dir}/${kind}.yb
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${YBPACK} pack ${ARG_${kind}} -o ${dir}/${kind}.yb
      DEPENDS ${ARG_${kind}} ${YBPACK} host_tools ${ARG_DEPENDS}
      COMMENT "Packing ${ARG_${kind}} as ${name}'s ${kind} payload"
      VERBATIM)
  endforeach()
  add_custom_command(OUTPUT ${PAYLOAD_DIGESTS}
    COMMAND ${YBPACK} digest EXE=${PAYLOAD_EXE} DAT=${PAYLOAD_DAT} -o ${PAYLOAD_DIGESTS}
    DEPENDS ${PAYLOAD_EXE} ${PAYLOAD_DAT} ${YBPACK}
    VERBATIM)

  configure_file(${PROJECT_SOURCE_DIR}/resources/updater.rc.in ${dir}/updater.rc @ONLY)
  set_source_files_properties(${dir}/updater.rc PROPERTIES
    OBJECT_DEPENDS "${PAYLOAD_EXE};${PAYLOAD_DAT};${PAYLOAD_DIGESTS};${ICON_FILE};${MANIFEST_FILE}")
  add_custom_target(${name}_resources DEPENDS ${PAYLOAD_EXE} ${PAYLOAD_DAT} ${PAYLOAD_DIGESTS}
                                              ${ICON_FILE})

  add_executable(${name} WIN32 ${PROJECT_SOURCE_DIR}/shell/main.cpp ${dir}/updater.rc)
  add_dependencies(${name} ${name}_resources)
  target_link_libraries(${name} PRIVATE updater_shell)
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  target_link_options(${name} PRIVATE -municode)
endfunction()
