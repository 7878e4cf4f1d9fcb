# Makes a patch updater's patches and their index, at build time:
#
#   cmake -DYBPACK=... -DOUT_DIR=... -DNEW_EXE=... -DNEW_DAT=...
#         -DOLD_DIRS=DIR|DIR... -P MakePatches.cmake
#
# For each game file, from the older versions (folders holding that
# version's two game files, numbered 1, 2, ... in the order given) whose
# file differs from the new one: where those hold two or more different
# files, one patch set <PAYLOAD>_FROM_SET that rebuilds the new file from
# each (ybpack diff --from ...), carrying the new content they lack once;
# where they hold one, a single patch <PAYLOAD>_FROM_<n>, n the first
# version that holds it. Then the index of them all (ybpack index, RCDATA
# "PATCHES"), OUT_DIR/patches.rc, the resource lines for both, and
# OUT_DIR/patch_plan.txt, which patch serves each version's file, for the
# release summary: one line "<PAYLOAD> <n> <RESOURCE> <entry>" for each
# game file and version (RESOURCE "-" where the file is the new one
# already; entry: the version's place in the set, 1 for a single patch).
# The names are the game's (resources/game_identity.txt).
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/GameIdentity.cmake)
foreach(variable YBPACK OUT_DIR NEW_EXE NEW_DAT OLD_DIRS)
  if(NOT DEFINED ${variable} OR "${${variable}}" STREQUAL "")
    message(FATAL_ERROR "MakePatches.cmake: ${variable} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" old_dirs "${OLD_DIRS}")
file(MAKE_DIRECTORY ${OUT_DIR})
file(GLOB stale ${OUT_DIR}/*.patch ${OUT_DIR}/*.set)
if(stale)
  file(REMOVE ${stale})
endif()

function(run_ybpack what)
  execute_process(COMMAND ${YBPACK} ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ybpack ${what} failed (see above)")
  endif()
endfunction()

set(index ${OUT_DIR}/${GAME_PATCH_INDEX_RESOURCE}.txt)
set(rc "${GAME_PATCH_INDEX_RESOURCE} RCDATA \"${index}\"\n")
set(plan "")
set(index_arguments "")
foreach(entry "${GAME_EXE_RESOURCE};${GAME_EXE_FILE};${NEW_EXE}"
              "${GAME_DAT_RESOURCE};${GAME_DAT_FILE};${NEW_DAT}")
  list(GET entry 0 payload)
  list(GET entry 1 file_name)
  list(GET entry 2 new_file)
  file(SHA256 ${new_file} new_sum)
  # The different old files that differ from the new one, each by the first
  # version that holds it, and which of them each version holds (0: the new
  # file already).
  set(distinct_sums "")
  set(distinct_files "")
  set(distinct_versions "")
  set(held "")
  set(version 0)
  foreach(old_dir ${old_dirs})
    math(EXPR version "${version} + 1")
    set(old_file ${old_dir}/${file_name})
    if(NOT EXISTS ${old_file})
      message(FATAL_ERROR "${old_dir} holds no ${file_name}: not an installed version of the game")
    endif()
    file(SHA256 ${old_file} old_sum)
    if(old_sum STREQUAL new_sum)
      list(APPEND held 0)  # that version's file is the new one already: nothing to carry
      continue()
    endif()
    list(FIND distinct_sums ${old_sum} found)
    if(found EQUAL -1)
      list(LENGTH distinct_sums found)
      list(APPEND distinct_sums ${old_sum})
      list(APPEND distinct_files ${old_file})
      list(APPEND distinct_versions ${version})
    endif()
    math(EXPR found "${found} + 1")
    list(APPEND held ${found})
  endforeach()

  set(argument "${payload}=${new_file}")
  list(LENGTH distinct_files different)
  if(different GREATER 1)
    set(resource ${payload}${GAME_PATCH_RESOURCE_INFIX}SET)
    set(patch ${OUT_DIR}/${resource}.set)
    set(from_arguments "")
    foreach(old_file ${distinct_files})
      list(APPEND from_arguments --from ${old_file})
    endforeach()
    run_ybpack("diff ${from_arguments} ${new_file}" diff ${from_arguments} ${new_file} -o ${patch})
  elseif(different EQUAL 1)
    set(resource ${payload}${GAME_PATCH_RESOURCE_INFIX}${distinct_versions})
    set(patch ${OUT_DIR}/${resource}.patch)
    run_ybpack("diff ${distinct_files} ${new_file}" diff ${distinct_files} ${new_file} -o ${patch})
  endif()
  if(different GREATER 0)
    string(APPEND argument ",${resource}=${patch}")
    string(APPEND rc "${resource} RCDATA \"${patch}\"\n")
  endif()
  set(version 0)
  foreach(place ${held})
    math(EXPR version "${version} + 1")
    if(place EQUAL 0)
      string(APPEND plan "${payload} ${version} - 0\n")
    else()
      string(APPEND plan "${payload} ${version} ${resource} ${place}\n")
    endif()
  endforeach()
  list(APPEND index_arguments ${argument})
endforeach()

run_ybpack(index index ${index_arguments} -o ${index})
file(WRITE ${OUT_DIR}/patches.rc "${rc}")
file(WRITE ${OUT_DIR}/patch_plan.txt "${plan}")
