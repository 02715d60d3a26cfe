# swaylet_library(<name>
#   [PUBLIC_DEPS <targets...>] [PRIVATE_DEPS <targets...>]
#   [TEST_DEPS <targets...>] [TEST_LABELS <labels...>] [SOURCE_DIRS <dirs...>])
#
# One library per component: public headers in include/, sources in src/ (and
# any further SOURCE_DIRS), tests in tests/*_test.cpp built into one test
# executable <name>_tests whose cases CTest discovers. Sources and tests are
# globbed so that adding a module means adding its two files.
function(swaylet_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS;TEST_DEPS;TEST_LABELS;SOURCE_DIRS" ${ARGN})
  set(dirs src ${ARG_SOURCE_DIRS})
  set(sources "")
  foreach(dir IN LISTS dirs)
    file(GLOB dir_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp")
    list(APPEND sources ${dir_sources})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    # A component whose first module has not arrived yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${name} INTERFACE ${ARG_PUBLIC_DEPS})
  endif()

  file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp")
  if(test_sources)
    add_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}_tests PRIVATE
      SWAYLET_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    set(labels ${ARG_TEST_LABELS})
    if(NOT labels)
      set(labels unit)
    endif()
    swaylet_gtest(${name}_tests LABELS ${labels})
  endif()
endfunction()

# swaylet_desktop_tests(<library> [DEPS <targets...>])
#
# The tests of <library> that need a desktop (tests/desktop/*.cpp, with their
# own main) as one executable <library>_desktop_tests, run by CTest inside a
# private test desktop (scripts/with-test-desktop.sh: Xvfb, compositing
# manager, D-Bus session, PulseAudio with a null sink, temporary HOME) and
# labelled "desktop", so the sanitizer run of the unit tests leaves them out.
function(swaylet_desktop_tests library)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/desktop/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target ${library}_desktop_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${library} ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  target_compile_definitions(${target} PRIVATE
    SWAYLET_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  add_test(NAME ${target}
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/with-test-desktop.sh" -- "$<TARGET_FILE:${target}>")
  set_tests_properties(${target} PROPERTIES LABELS desktop TIMEOUT 600)
endfunction()

# swaylet_gtest(<test executable> LABELS <labels...>)
#
# Registers a GoogleTest executable as one CTest test that runs all its cases
# in one process: starting a process per case costs far more than the cases
# themselves, above all under the sanitizers. Executables labelled "unit" are
# also what the target unit_tests builds, so the sanitizer run builds only them.
function(swaylet_gtest target)
  cmake_parse_arguments(ARG "" "" "LABELS" ${ARGN})
  add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
  set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 900)
  if("unit" IN_LIST ARG_LABELS)
    if(NOT TARGET unit_tests)
      add_custom_target(unit_tests)
    endif()
    add_dependencies(unit_tests ${target})
  endif()
endfunction()
