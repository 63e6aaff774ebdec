# Build helpers shared by every component.

# tavo_add_component(<target> SOURCES ... [INCLUDE ...] [LIBS ...])
# A static, position-independent library of one component. Its public headers
# are <folder>/include/<target>/..., included as "<target>/name.h"; src/ is on
# its own private include path. INCLUDE replaces the public folder.
function(tavo_add_component target)
  cmake_parse_arguments(A "" "" "SOURCES;INCLUDE;LIBS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  if(A_INCLUDE)
    target_include_directories(${target} PUBLIC ${A_INCLUDE})
  elseif(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  endif()
  if(A_LIBS)
    target_link_libraries(${target} PUBLIC ${A_LIBS})
  endif()
endfunction()

# tavo_add_external(<max class name> SOURCES ... [LIBS ...] [OUTPUT_DIR dir])
# One loadable external: <class>.so in build/externals, exporting only ext_main,
# linked to libmaxapi and static libraries only. OUTPUT_DIR (test externals)
# puts it elsewhere and keeps it off the list of deliverables.
function(tavo_add_external classname)
  cmake_parse_arguments(A "" "OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  if(NOT A_OUTPUT_DIR)
    set(A_OUTPUT_DIR ${TAVO_EXTERNALS_DIR})
  endif()
  string(REPLACE "~" "_tilde" target "${classname}")
  set(target "ext_${target}")
  add_library(${target} MODULE ${A_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME "${classname}"
    LIBRARY_OUTPUT_DIRECTORY ${A_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${target} PRIVATE maxapi ${A_LIBS})
  target_link_options(${target} PRIVATE "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/ext.map")
  # clang's sanitizer runtimes live in the executable, not in the externals:
  # there the externals' references to them stay open until loading.
  if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (TAVO_SANITIZE OR TAVO_FUZZ OR TAVO_TSAN)))
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
  if(A_OUTPUT_DIR STREQUAL TAVO_EXTERNALS_DIR)
    set_property(GLOBAL APPEND PROPERTY TAVO_EXTERNAL_TARGETS ${target})
    set_property(GLOBAL APPEND PROPERTY TAVO_EXTERNAL_NAMES ${classname})
  endif()
  set(TAVO_LAST_EXTERNAL_TARGET ${target} PARENT_SCOPE)
endfunction()

# tavo_component_label(<var>)
# The CTest label of the component whose folder (or tests/ folder) is being
# read: its path below the root with "/" as "-", "common/" left out
# (osk, tavo, maxkelo-data, maxkelo-synth-lirra); the top-level tests/ are
# "integration".
function(tavo_component_label var)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/tests$" "" rel "${rel}")
  string(REGEX REPLACE "^common/" "" rel "${rel}")
  string(REPLACE "/" "-" rel "${rel}")
  if(rel STREQUAL "tests")
    set(rel integration) # the top-level tests/
  endif()
  set(${var} ${rel} PARENT_SCOPE)
endfunction()

# tavo_add_test(<target> SOURCES ... [LIBS ...] [NEEDS_EXTERNALS] [THREADS]
#               [NAME_PREFIX <prefix>])
# A GoogleTest executable registered with CTest under the component's label
# (ctest -L <label>), its tests named "<label>.<suite>.<case>" (or
# "<label>.<prefix>.<suite>.<case>", for a second build of the same tests). It links the
# shared test library (testing/) and sees the component's src/ and tests/.
# NEEDS_EXTERNALS builds every deliverable external and maxhost first. THREADS
# marks a program whose tests run threads: it also runs under ThreadSanitizer
# (scripts/tsan.sh). A program that replaces the allocation functions cannot:
# leave it without.
function(tavo_add_test target)
  cmake_parse_arguments(A "NEEDS_EXTERNALS;THREADS" "NAME_PREFIX" "SOURCES;LIBS" ${ARGN})
  tavo_component_label(label)
  set(prefix "${label}.")
  if(A_NAME_PREFIX)
    set(prefix "${label}.${A_NAME_PREFIX}.")
  endif()
  if(A_THREADS)
    set_property(GLOBAL APPEND PROPERTY TAVO_THREAD_TEST_TARGETS ${target})
  endif()
  string(REGEX REPLACE "/tests$" "" home "${CMAKE_CURRENT_SOURCE_DIR}")
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} tavotesting GTest::gtest GTest::gtest_main GTest::gmock)
  foreach(dir ${home}/src ${home}/tests)
    if(EXISTS ${dir})
      target_include_directories(${target} PRIVATE ${dir})
    endif()
  endforeach()
  target_compile_definitions(${target} PRIVATE
    TAVO_TEST_DATA_DIR="${home}/tests/data")
  # Listing the tests takes a second; the bound is one only a hang reaches on a
  # busy machine.
  # Every test program runs under the watcher, which kills a test whose
  # processes hold more than the bound (testing/memwatch/memwatch.cpp).
  set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${TAVO_MEMWATCH})
  add_dependencies(${target} tavo_memwatch)
  gtest_discover_tests(${target}
    TEST_PREFIX "${prefix}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "MAXAPI_EXTERNALS=${TAVO_EXTERNALS_DIR}" LABELS "${label}"
    DISCOVERY_TIMEOUT 300)
  if(A_NEEDS_EXTERNALS)
    add_dependencies(${target} tavo_externals maxhost)
  endif()
endfunction()

# tavo_write_externals_list()
# Called once, after every component: the target tavo_externals (every
# deliverable), the header tavo_externals.h with their class names (read by
# the tests through testing/externals.h) and tavo_externals.txt, one a line.
function(tavo_write_externals_list)
  get_property(targets GLOBAL PROPERTY TAVO_EXTERNAL_TARGETS)
  get_property(names GLOBAL PROPERTY TAVO_EXTERNAL_NAMES)
  get_property(modules GLOBAL PROPERTY TAVO_MODULE_EXTERNAL_NAMES)
  add_custom_target(tavo_externals)
  if(targets)
    add_dependencies(tavo_externals ${targets})
  endif()
  set(list "")
  foreach(n ${names})
    string(APPEND list "  \"${n}\", \\\n")
  endforeach()
  set(moduleList "")
  foreach(n ${modules})
    string(APPEND moduleList "  \"${n}\", \\\n")
  endforeach()
  file(CONFIGURE OUTPUT ${TAVO_GENERATED_DIR}/tavo_externals.h CONTENT
"// Generated by CMake from the tavo_add_external calls: do not edit.
#ifndef TAVO_EXTERNALS_H
#define TAVO_EXTERNALS_H
// Class names of every deliverable external.
#define TAVO_DELIVERABLES \\
@list@
// Module names of the module externals (fft for tavo.fft).
#define TAVO_MODULE_EXTERNALS \\
@moduleList@
#endif
" @ONLY)
  string(REPLACE ";" "\n" lines "${names}")
  file(CONFIGURE OUTPUT ${TAVO_GENERATED_DIR}/tavo_externals.txt CONTENT "@lines@\n" @ONLY)
  # The test programs that run threads, for the ThreadSanitizer build: target,
  # program and working folder, one a line.
  get_property(threaded GLOBAL PROPERTY TAVO_THREAD_TEST_TARGETS)
  set(threadLines "")
  foreach(t ${threaded})
    get_target_property(bin ${t} BINARY_DIR)
    string(APPEND threadLines "${t} $<TARGET_FILE:${t}> ${bin}\n")
  endforeach()
  file(GENERATE OUTPUT ${TAVO_GENERATED_DIR}/tavo_thread_tests.txt CONTENT "${threadLines}")
endfunction()
