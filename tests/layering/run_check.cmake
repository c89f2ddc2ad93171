# cmake -DCHECK=<check script> -DTABLE=<floors> -DEXPECTED=<file> [-DTREE=<tree>] -P run_check.cmake
# Runs the include check on the tree (or only the floors' own check without one); passes when
# it fails and names exactly the expected faults. A relative tree is taken from the current folder.
cmake_minimum_required(VERSION 3.25)
if(NOT TREE)
  set(TREE ${CMAKE_CURRENT_LIST_DIR}/fixture/tree)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${TREE} -DTABLE=${TABLE} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The check names the tree by its full path; the expected files write it as <tree>.
get_filename_component(tree_path ${TREE} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
string(REPLACE "${tree_path}" "<tree>" output "${out}${err}")
include(${CMAKE_CURRENT_LIST_DIR}/expect_faults.cmake)
kv_expect_faults(${result} "${output}" ${EXPECTED})
