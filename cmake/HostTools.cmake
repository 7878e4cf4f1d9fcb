# The programs a Windows build runs while building (the packer, the icon and
# sample-data makers), and the version reader the release command runs on
# its result, are built from the same sources for this machine, in a nested
# native build under the build folder.
include(ExternalProject)

set(HOST_TOOLS_DIR ${CMAKE_BINARY_DIR}/host-tools)
set(YBPACK ${HOST_TOOLS_DIR}/bin/ybpack)
set(MAKE_ICON ${HOST_TOOLS_DIR}/bin/make_icon)
set(MAKE_SAMPLE_DATA ${HOST_TOOLS_DIR}/bin/make_sample_data)
set(MAKE_EDITED_FILE ${HOST_TOOLS_DIR}/bin/make_edited_file)
set(PE_VERSION ${HOST_TOOLS_DIR}/bin/pe_version)

ExternalProject_Add(host_tools
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${HOST_TOOLS_DIR}
  CMAKE_ARGS -DUPDATER_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${HOST_TOOLS_DIR} --target ybpack make_icon make_sample_data make_edited_file
                pe_version
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${YBPACK} ${MAKE_ICON} ${MAKE_SAMPLE_DATA} ${MAKE_EDITED_FILE} ${PE_VERSION}
)
