# cmake -DCHECK=<check script> -DTREE=<tree> -DEXPECTED=<file> -P run_check.cmake
# Runs the check on the tree; passes when it fails and names exactly the expected includes.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${TREE} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong includes")
endif()
string(REGEX MATCHALL "layering: [^\n]* includes [^\n]*\n" listed "${out}${err}")
string(JOIN "" listed ${listed})
file(READ ${EXPECTED} expected)
if(NOT listed STREQUAL expected)
  message(FATAL_ERROR "wrong includes listed:\n${listed}expected:\n${expected}")
endif()
