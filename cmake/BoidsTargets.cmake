# How the project's own targets are built: the warnings each of them gets, and one way to
# declare a test program.

# The warnings of every target the project builds from its own sources. They are set per
# target, not for the whole directory tree, so that code from elsewhere compiled into the
# build keeps its own flags; boids_check_warnings() below fails the configuration when a
# target was declared without them.
function(boids_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 warns falsely about std::string concatenation in optimised builds (its bug 105329).
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(BOIDS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  set_property(TARGET ${target} PROPERTY BOIDS_WARNINGS ON)
endfunction()

# boids_add_test(<name> [QT] SOURCES <file>... [LIBRARIES <target>...]
#                [DEFINITIONS <name=value>...] [ENVIRONMENT <name=value>...] [TIMEOUT <s>])
#
# A test program built from SOURCES and linked with LIBRARIES; it sees the headers of its own
# folder and of tests/ (for support/...). Without QT it is a GoogleTest program (with
# GoogleMock) whose tests CTest lists one by one; with QT it is a Qt Test program run as one
# test on the offscreen platform, with moc run over its sources.
function(boids_add_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "QT" "TIMEOUT" "SOURCES;LIBRARIES;DEFINITIONS;ENVIRONMENT")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "boids_add_test(${name}): SOURCES missing or unknown words: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${arg_SOURCES})
  boids_target_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  if(arg_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  endif()
  set(properties LABELS ${name})  # ctest -L <name> runs the tests of one program
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  if(arg_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set(environment QT_QPA_PLATFORM=offscreen ${arg_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES ${properties} ENVIRONMENT "${environment}")
  else()
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gmock GTest::gtest_main)
    if(arg_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
endfunction()

# Fails the configuration when a library or program in `directory` or below was declared
# without boids_target_warnings().
function(boids_check_warnings directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      get_target_property(warnings ${target} BOIDS_WARNINGS)
      if(NOT warnings)
        message(FATAL_ERROR "${target} (${directory}): call boids_target_warnings(${target})")
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    boids_check_warnings(${subdirectory})
  endforeach()
endfunction()
