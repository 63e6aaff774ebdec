# Build helpers shared by every component.

# tavo_add_component(<target> SOURCES ... [INCLUDE ...] [LIBS ...])
# A static, position-independent library of one component.
function(tavo_add_component target)
  cmake_parse_arguments(A "" "" "SOURCES;INCLUDE;LIBS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  if(A_INCLUDE)
    target_include_directories(${target} PUBLIC ${A_INCLUDE})
  else()
    target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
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
  target_link_options(${target} PRIVATE
    "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/ext.map" "-Wl,--no-undefined")
  if(A_OUTPUT_DIR STREQUAL TAVO_EXTERNALS_DIR)
    set_property(GLOBAL APPEND PROPERTY TAVO_EXTERNAL_TARGETS ${target})
  endif()
  set(TAVO_LAST_EXTERNAL_TARGET ${target} PARENT_SCOPE)
endfunction()

# tavo_add_test(<target> SOURCES ... [LIBS ...] [NEEDS_EXTERNALS])
# A GoogleTest executable registered with CTest. NEEDS_EXTERNALS makes it
# depend on every external built so far and tells it where they are.
function(tavo_add_test target)
  cmake_parse_arguments(A "NEEDS_EXTERNALS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    TAVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TAVO_EXTERNALS_DIR="${TAVO_EXTERNALS_DIR}"
    TAVO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    TAVO_PYTHON="/usr/bin/python3")
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "MAXAPI_EXTERNALS=${TAVO_EXTERNALS_DIR}"
    DISCOVERY_TIMEOUT 60)
  if(A_NEEDS_EXTERNALS)
    get_property(exts GLOBAL PROPERTY TAVO_EXTERNAL_TARGETS)
    if(exts)
      add_dependencies(${target} ${exts})
    endif()
    if(TARGET maxhost)
      add_dependencies(${target} maxhost)
    endif()
  endif()
endfunction()
