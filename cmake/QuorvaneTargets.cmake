# Helpers shared by the folders: where the sources of a library come from and how a
# test folder becomes one labelled test executable.

# Collects the .cpp files below the given folders (relative to src/).
function(qv_collect_sources out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One test executable per tests/<folder>; every test in it carries the label given.
# Extra libraries follow LIBS.
function(qv_add_test_folder folder label)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  qv_add_test_executable("tests_${folder}" ${label} SOURCES ${srcs} LIBS ${ARG_LIBS})
endfunction()

# The tests of one layer: tests/<folder> linking only the layer's library. Files that include
# a header of the simulator form tests_<folder>_sim, labelled sim, which also links it.
function(qv_add_layer_tests folder library)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  set(unit_srcs)
  set(sim_srcs)
  foreach(src ${srcs})
    file(STRINGS "${src}" sim_includes REGEX "^#include \"sim/")
    if(sim_includes)
      list(APPEND sim_srcs "${src}")
    else()
      list(APPEND unit_srcs "${src}")
    endif()
  endforeach()
  qv_add_test_executable("tests_${folder}" unit SOURCES ${unit_srcs} LIBS ${library})
  qv_add_test_executable("tests_${folder}_sim" sim SOURCES ${sim_srcs} LIBS ${library} qv_sim)
endfunction()

function(qv_add_test_executable target label)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} qv_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    QV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()
