# kv_expect_faults(<exit code> <output> <expected file>): the check must have failed, listing
# exactly the faults of the file (its lines that name a fault, without the closing count).
function(kv_expect_faults result output expected_file)
  if(result EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with faults")
  endif()
  string(REGEX MATCHALL "(layering|links): [^\n]*\n" listed "${output}")
  list(FILTER listed EXCLUDE REGEX "against the floors")
  string(JOIN "" listed ${listed})
  file(READ ${expected_file} expected)
  if(NOT listed STREQUAL expected)
    message(FATAL_ERROR "faults listed:\n${listed}expected:\n${expected}")
  endif()
endfunction()
