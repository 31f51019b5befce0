# Under Wine every process start costs about a second, and discovering the cases would run each
# program at build time: a test program is one test, all its cases in one process.
function(gtest_discover_tests target)
  cmake_parse_arguments(arg "" "DISCOVERY_TIMEOUT" "EXTRA_ARGS;PROPERTIES" ${ARGN})
  add_test(NAME ${target} COMMAND ${target} ${arg_EXTRA_ARGS})
  set_tests_properties(${target} PROPERTIES TIMEOUT 900 ${arg_PROPERTIES})
endfunction()
