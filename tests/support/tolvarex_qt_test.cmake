include_guard(DIRECTORY)

# Qt's imported targets are seen only in the directory that finds them.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

# tolvarex_add_qt_test(<target> SOURCES ... LIBRARIES ... [GTEST] [TEST_NAME name]
#                      [ENVIRONMENT_MODIFICATION op...])
# A Qt test program with AUTOMOC, TOLVAREX_SCREENSHOT_DIR under the build tree and the offscreen
# platform. GTEST: GoogleTest cases on the Qt gtest main, each its own ctest test; otherwise a
# Qt Test program run as one ctest test, TEST_NAME or the target's name.
function(tolvarex_add_qt_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "GTEST" "TEST_NAME"
                        "SOURCES;LIBRARIES;ENVIRONMENT_MODIFICATION")
  add_executable(${target} ${arg_SOURCES})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_compile_definitions(${target} PRIVATE
                             TOLVAREX_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} Qt6::Test)
  # Each property on its own: a list inside one does not survive the discovery script.
  set(properties ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  if(arg_ENVIRONMENT_MODIFICATION)
    list(APPEND properties ENVIRONMENT_MODIFICATION ${arg_ENVIRONMENT_MODIFICATION})
  endif()
  if(arg_GTEST)
    target_link_libraries(${target} PRIVATE tolvarex_qt_gtest_main)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT ${TOLVAREX_TEST_DISCOVERY_TIMEOUT} PROPERTIES ${properties})
  else()
    set(name ${target})
    if(arg_TEST_NAME)
      set(name ${arg_TEST_NAME})
    endif()
    add_test(NAME ${name} COMMAND ${target})
    set_tests_properties(${name} PROPERTIES ${properties})
  endif()
endfunction()
