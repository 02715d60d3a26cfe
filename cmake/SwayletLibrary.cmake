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
    gtest_discover_tests(${name}_tests
      PROPERTIES LABELS "${labels}"
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
