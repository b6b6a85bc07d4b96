# qv_threads_program(<target>...)
# Marks test programs whose tests carry the label threads: the target
# threads_tests builds them (and what they depend on) for the tsan preset.
function(qv_threads_program)
  set_property(GLOBAL APPEND PROPERTY QV_THREADS_PROGRAMS ${ARGN})
endfunction()

# qv_discover_tests(<target> LABELS <label>...)
# Registers a GoogleTest program's tests as gtest_discover_tests does and gives
# each test every label listed (gtest_discover_tests itself splits a list
# value into separate properties, so the labels are set by a script that runs
# after the discovered tests are defined).
function(qv_discover_tests target)
  cmake_parse_arguments(A "" "" "LABELS" ${ARGN})
  if(threads IN_LIST A_LABELS)
    qv_threads_program(${target})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_LIST ${target}_TESTS)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${script}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${A_LABELS}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
