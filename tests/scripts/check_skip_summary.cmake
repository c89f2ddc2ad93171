# cmake -DSCRIPT=<skip_summary.sh> -DWORK=<scratch folder> -P check_skip_summary.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/missing ${WORK}/present ${WORK}/roms)
file(WRITE ${WORK}/missing/CMakeCache.txt "KV_TESTROMS_DIR:PATH=${WORK}/absent\n")
file(WRITE ${WORK}/present/CMakeCache.txt "KV_TESTROMS_DIR:PATH=${WORK}/roms\n")
file(WRITE ${WORK}/skipped.log "The following tests did not run:\n\t 12 - A.One (Skipped)\n\t 13 - B.Two (Skipped)\n")
file(WRITE ${WORK}/clean.log "100% tests passed, 0 tests failed out of 2\n")

function(expect log build expected)
  execute_process(COMMAND bash ${SCRIPT} ${WORK}/${log} ${WORK}/${build} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${log} with ${build}: rc=${rc} output '${out}', expected '${expected}'")
  endif()
endfunction()

expect(skipped.log missing "skipped=2 reason=\"the outside test-ROM folder ${WORK}/absent is missing\"\n")
expect(skipped.log present "skipped=2 reason=\"see each test's own line (ctest --output-on-failure -R <name>)\"\n")
expect(clean.log missing "")
