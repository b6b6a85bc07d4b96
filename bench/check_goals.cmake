# Lists the benchmarks of every program in PROGRAMS (one path a line) into
# NAMES and lets SUMMARY check that each goal names one of them.
file(STRINGS ${PROGRAMS} programs)
set(names "")
foreach(program ${programs})
  execute_process(COMMAND ${program} --benchmark_list_tests
    OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} --benchmark_list_tests failed (${rc})")
  endif()
  string(APPEND names "${listed}")
endforeach()
file(WRITE ${NAMES} "${names}")
execute_process(COMMAND ${SUMMARY} --check-goals ${NAMES} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a goal names no benchmark (see above)")
endif()
