# Helpers that keep one library per source folder and one test program per test folder.
# Sources are found by glob, so adding a file to a folder needs no edit here.

# The kind of the engine and game libraries. Shared, each is one file in the build folder that
# every program loads through the build folder's run path (CMake's default build RPATH), instead
# of a copy in each of some six hundred test programs. A shared library holds all of its objects,
# not only those a program reaches, so every library must link against what its own objects use:
# a program that links one then fails to link, rather than to run, when a library is missing.
if(BRANNOC_SHARED_LIBS)
  set(BRANNOC_LIBRARY_KIND SHARED)
else()
  set(BRANNOC_LIBRARY_KIND STATIC)
endif()

# brannoc_library(<folder> [DEPS targets...]) -> target <folder with / as _>
function(brannoc_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  string(REPLACE "/" "_" target ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    add_library(${target} ${BRANNOC_LIBRARY_KIND} ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# brannoc_tests(<folder> [DEPS targets...] [LABELS labels...] [SLOW names...])
# One test program per file: tests/<folder>/<Name>_test.cpp -> test_<folder>_<Name>. The programs
# named in SLOW (whole runs of the game in a window, hundreds of frames drawn in software, under
# the sanitizers on a loaded machine) get 900 seconds a test instead of 300.
function(brannoc_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS;SLOW" ${ARGN})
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
    set(timeout 300)
    if(stem IN_LIST ARG_SLOW)
      set(timeout 900)
    endif()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES ${BRANNOC_TEST_ENVIRONMENT} TIMEOUT ${timeout} LABELS "${labels}")
  endforeach()
endfunction()

include(GoogleTest)

# The leak checker's list of known leaks in system libraries (tests/lsan.supp), put before any
# options of the caller's own LSAN_OPTIONS.
set(BRANNOC_TEST_ENVIRONMENT "")
if(BRANNOC_SANITIZE)
  set(BRANNOC_TEST_ENVIRONMENT ENVIRONMENT_MODIFICATION
      "LSAN_OPTIONS=string_prepend:suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:")
endif()

# The checkout's folder, for the tests and benchmarks that read our data and fixtures. It is
# compiled into this one library rather than defined on every test's command line: a clone in
# another folder then shares the compiler cache's entries for all the rest. Linking the target
# forces its header into each file, so BRANNOC_SOURCE_DIR reads as before.
add_library(brannoc_source_dir STATIC ${CMAKE_SOURCE_DIR}/tests/BrannocSourceDir.cpp)
target_compile_definitions(brannoc_source_dir PRIVATE BRANNOC_SOURCE_DIR_VALUE="${CMAKE_SOURCE_DIR}")
target_include_directories(brannoc_source_dir PUBLIC ${CMAKE_SOURCE_DIR}/tests)
# The forced header is found through the include path above, so the option names no folder.
target_compile_options(brannoc_source_dir INTERFACE -include BrannocSourceDir.h)

# With shared libraries, one test checks that no two of ours export the same definition. It runs
# once the whole tree is configured, so it sees every library target.
function(brannoc_shared_exports_test)
  if(NOT BRANNOC_SHARED_LIBS)
    return()
  endif()
  set(dirs ${CMAKE_SOURCE_DIR})
  set(libraries "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
      get_target_property(type ${t} TYPE)
      # librank.so hides all but its C exports and is loaded by file name, never linked.
      if(type STREQUAL "SHARED_LIBRARY" AND NOT t STREQUAL "rank")
        list(APPEND libraries $<TARGET_FILE:${t}>)
      endif()
    endforeach()
  endwhile()
  add_test(NAME shared_library_exports COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/SharedExports.sh ${CMAKE_NM} ${libraries})
  set_tests_properties(shared_library_exports PROPERTIES LABELS build TIMEOUT 120)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brannoc_shared_exports_test)
