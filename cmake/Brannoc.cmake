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

# brannoc_tests(<folder> [DEPS targets...] [LABELS labels...] [ALONE stems...])
# One test program per test folder: tests/<folder>/*_test.cpp -> test_<folder with / as _>, so
# GoogleTest's main, the libraries and the link are paid once a folder rather than once a file.
# A file of slow tests gets a program of its own, test_<folder>_<Name>: the soak and fuzz files
# (<Name>Soak_test.cpp, <Name>Fuzz_test.cpp, label "soak") and those named in ALONE (whole runs of
# the game in a window, which get 900 seconds a test instead of 300). Every test is its own ctest
# entry either way. brannoc_test_program() tells which program holds a file's tests.
function(brannoc_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS;ALONE" ${ARGN})
  string(REPLACE "/" "_" prefix ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  set(shared "")
  set(soak_labels ${ARG_LABELS} soak)
  foreach(src ${sources})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    if(stem MATCHES "Soak$|Fuzz$")
      brannoc_test_executable(test_${prefix}_${stem} "${ARG_DEPS}" "${soak_labels}" 300 0 ${src})
      set_property(GLOBAL PROPERTY brannoc_test_program_${prefix}_${stem} test_${prefix}_${stem})
    elseif(stem IN_LIST ARG_ALONE)
      brannoc_test_executable(test_${prefix}_${stem} "${ARG_DEPS}" "${ARG_LABELS}" 900 100 ${src})
      set_property(GLOBAL PROPERTY brannoc_test_program_${prefix}_${stem} test_${prefix}_${stem})
    else()
      list(APPEND shared ${src})
      set_property(GLOBAL PROPERTY brannoc_test_program_${prefix}_${stem} test_${prefix})
    endif()
  endforeach()
  if(shared)
    brannoc_test_executable(test_${prefix} "${ARG_DEPS}" "${ARG_LABELS}" 300 0 ${shared})
  endif()
endfunction()

# brannoc_test_program(<var> <folder>/<Name>...) -> the programs that hold the tests of
# tests/<folder>/<Name>_test.cpp (nothing for a file that is not built).
function(brannoc_test_program var)
  set(programs "")
  foreach(file ${ARGN})
    string(REPLACE "/" "_" key ${file})
    get_property(program GLOBAL PROPERTY brannoc_test_program_${key})
    if(program)
      list(APPEND programs ${program})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES programs)
  set(${var} ${programs} PARENT_SCOPE)
endfunction()

# A program's tests with a cost start before the others where ctest has no times of its own yet
# (a fresh build folder), so the long window runs do not start last.
function(brannoc_test_executable target deps labels timeout cost)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE ${deps} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE brannoc_source_dir)
  # Test code is glue around the libraries' work: optimised less, it compiles in a third of the
  # time (a window test's file 37 s at -O2, 14 s at -O1) and runs about as fast.
  if(BRANNOC_TEST_OPTIMIZE)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:${BRANNOC_TEST_OPTIMIZE}>)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ${BRANNOC_TEST_ENVIRONMENT} TIMEOUT ${timeout} COST ${cost} LABELS "${labels}")
endfunction()

include(GoogleTest)

# The leak checker's list of known leaks in system libraries (tests/lsan.supp), put before any
# options of the caller's own LSAN_OPTIONS.
set(BRANNOC_TEST_ENVIRONMENT "")
if(BRANNOC_SANITIZE)
  set(BRANNOC_TEST_ENVIRONMENT ENVIRONMENT_MODIFICATION
      "LSAN_OPTIONS=string_prepend:suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:")
endif()

# The checkout's folder, the build folder and the built programs and tools, for the tests and
# benchmarks that read our data, fixtures and built art or run a built program. They are compiled
# into this one library (its generated file) rather than defined on every test's command line: a
# clone in another folder then shares the compiler cache's entries for all the rest. Linking the
# target forces its header into each file, so BRANNOC_SOURCE_DIR, BRANNOC_PROGRAM and the others
# read as paths.
set(BRANNOC_BUILT_FILE_TARGETS Brannoc netduel rank rank_host rank_fake_system rank_fake_shader shadercache gfxart
  clippack emitpack tdxpack mdlpack anmpack cntpack)
set(brannoc_built_files "")
foreach(t ${BRANNOC_BUILT_FILE_TARGETS})
  string(APPEND brannoc_built_files "    {\"${t}\", \"$<TARGET_FILE:${t}>\"},\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/brannoc_build_paths.cpp CONTENT
"// Written by the build (cmake/Brannoc.cmake): this build folder's paths.
#include \"BrannocBuildPaths.h\"
#include \"BrannocSourceDir.h\"

const char* brannoc_SourceDir() { return \"${CMAKE_SOURCE_DIR}\"; }
const char* brannoc_BinaryDir() { return \"${CMAKE_BINARY_DIR}\"; }

const BrannocBuiltFile brannoc_kBuiltFiles[] = {
${brannoc_built_files}    {nullptr, nullptr},
};
")
add_library(brannoc_source_dir STATIC ${CMAKE_SOURCE_DIR}/tests/BrannocSourceDir.cpp ${CMAKE_BINARY_DIR}/brannoc_build_paths.cpp)
target_include_directories(brannoc_source_dir PUBLIC ${CMAKE_SOURCE_DIR}/tests)
# The forced header is found through the include path above, so the option names no folder.
target_compile_options(brannoc_source_dir INTERFACE -include BrannocSourceDir.h)

# With shared libraries, one test checks that no two of ours export the same definition, another
# that the engine's libraries call nothing of the libraries above them. They run once the whole
# tree is configured, so they see every library target.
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
  add_test(NAME engine_calls_down_only COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/EngineCalls.sh ${CMAKE_NM} ${libraries})
  set_tests_properties(engine_calls_down_only PROPERTIES LABELS build TIMEOUT 120)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL brannoc_shared_exports_test)
