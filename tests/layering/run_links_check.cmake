# cmake -DCHECK=<check_links.py> -DPYTHON=<python> -DCC=<C compiler> -DAR=<ar> -DNM=<nm>
#       -DWORK=<scratch folder> -DEXPECTED=<file> -P run_links_check.cmake
# Archives a lower room that calls up into the one above it; the link check must name that call
# and nothing of the allowed ones or of the weak definitions both rooms carry.
cmake_minimum_required(VERSION 3.25)
set(fixture ${CMAKE_CURRENT_LIST_DIR}/fixture/links)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(room low high)
  execute_process(COMMAND ${CC} -c ${fixture}/${room}.c -o ${WORK}/${room}.o COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${AR} rcs ${WORK}/lib${room}.a ${WORK}/${room}.o COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(WRITE ${WORK}/rooms.txt "low ${WORK}/liblow.a\nhigh ${WORK}/libhigh.a low\n")
execute_process(COMMAND ${PYTHON} ${CHECK} --nm ${NM} ${WORK}/rooms.txt
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
include(${CMAKE_CURRENT_LIST_DIR}/expect_faults.cmake)
kv_expect_faults(${result} "${out}${err}" ${EXPECTED})
