# Helpers that keep one library per source folder and one test program per test folder.
# Sources are found by glob, so adding a file to a folder needs no edit here.

# brannoc_library(<folder> [DEPS targets...]) -> target <folder with / as _>
function(brannoc_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" target ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# brannoc_tests(<folder> [DEPS targets...] [LABELS labels...])
# One test program per file: tests/<folder>/<Name>_test.cpp -> test_<folder>_<Name>.
function(brannoc_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  string(REPLACE "/" "_" prefix ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    set(target test_${prefix}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE brannoc_source_dir)
    set(labels ${ARG_LABELS})
    if(stem MATCHES "Soak$|Fuzz$")
      list(APPEND labels soak)
    endif()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES TIMEOUT 300 LABELS "${labels}")
  endforeach()
endfunction()

include(GoogleTest)

# The checkout's folder, for the tests and benchmarks that read our data and fixtures. It is
# compiled into this one library rather than defined on every test's command line: a clone in
# another folder then shares the compiler cache's entries for all the rest. Linking the target
# forces its header into each file, so BRANNOC_SOURCE_DIR reads as before.
add_library(brannoc_source_dir STATIC ${CMAKE_SOURCE_DIR}/tests/BrannocSourceDir.cpp)
target_compile_definitions(brannoc_source_dir PRIVATE BRANNOC_SOURCE_DIR_VALUE="${CMAKE_SOURCE_DIR}")
target_include_directories(brannoc_source_dir PUBLIC ${CMAKE_SOURCE_DIR}/tests)
# The forced header is found through the include path above, so the option names no folder.
target_compile_options(brannoc_source_dir INTERFACE -include BrannocSourceDir.h)
