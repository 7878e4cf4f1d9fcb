# Makes a patch updater's patches and their index, at build time:
#
#   cmake -DYBPACK=... -DOUT_DIR=... -DNEW_EXE=... -DNEW_DAT=...
#         -DOLD_DIRS=DIR|DIR... -P MakePatches.cmake
#
# For each game file and each older version (a folder holding that
# version's TORUMIKA.EXE and kv_data.kvb, in the order given), a patch
# resource <PAYLOAD>_FROM_<n> that rebuilds the new file from that version's,
# where the two differ; then the index of them all (ybpack index, RCDATA
# "PATCHES"), and OUT_DIR/patches.rc, the resource lines for both.
foreach(variable YBPACK OUT_DIR NEW_EXE NEW_DAT OLD_DIRS)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "MakePatches.cmake: ${variable} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" old_dirs "${OLD_DIRS}")
file(MAKE_DIRECTORY ${OUT_DIR})
file(GLOB stale ${OUT_DIR}/*.patch)
if(stale)
  file(REMOVE ${stale})
endif()

set(rc "PATCHES RCDATA \"${OUT_DIR}/PATCHES.txt\"\n")
set(index_arguments "")
foreach(entry "EXE;TORUMIKA.EXE;${NEW_EXE}" "DAT;kv_data.kvb;${NEW_DAT}")
  list(GET entry 0 payload)
  list(GET entry 1 file_name)
  list(GET entry 2 new_file)
  file(SHA256 ${new_file} new_sum)
  set(argument "${payload}=${new_file}")
  set(version 0)
  foreach(old_dir ${old_dirs})
    math(EXPR version "${version} + 1")
    set(old_file ${old_dir}/${file_name})
    if(NOT EXISTS ${old_file})
      message(FATAL_ERROR "${old_dir} holds no ${file_name}: not an installed version of the game")
    endif()
    file(SHA256 ${old_file} old_sum)
    if(old_sum STREQUAL new_sum)
      continue()  # that version's file is the new one already: nothing to carry
    endif()
    set(resource ${payload}_FROM_${version})
    set(patch ${OUT_DIR}/${resource}.patch)
    execute_process(COMMAND ${YBPACK} diff ${old_file} ${new_file} -o ${patch}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "ybpack diff ${old_file} ${new_file} failed (see above)")
    endif()
    string(APPEND argument ",${resource}=${patch}")
    string(APPEND rc "${resource} RCDATA \"${patch}\"\n")
  endforeach()
  list(APPEND index_arguments ${argument})
endforeach()

execute_process(COMMAND ${YBPACK} index ${index_arguments} -o ${OUT_DIR}/PATCHES.txt
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ybpack index failed (see above)")
endif()
file(WRITE ${OUT_DIR}/patches.rc "${rc}")
