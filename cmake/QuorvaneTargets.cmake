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
  # Threaded test files (marked as in the layers' folders) get the extra label threads.
  set(plain_srcs)
  set(thread_srcs)
  foreach(src ${srcs})
    file(STRINGS "${src}" thread_marks REGEX "^// Test label: threads")
    if(thread_marks)
      list(APPEND thread_srcs "${src}")
    else()
      list(APPEND plain_srcs "${src}")
    endif()
  endforeach()
  qv_add_test_executable("tests_${folder}" ${label} SOURCES ${plain_srcs} LIBS ${ARG_LIBS})
  qv_add_test_executable("tests_${folder}_threads" "${label};threads"
    SOURCES ${thread_srcs} LIBS ${ARG_LIBS})
endfunction()

# The tests of one layer: tests/<folder> linking only the layer's library. Files that include
# a header of the simulator form tests_<folder>_sim, labelled sim, which also links it. Files
# that test threaded code say so in a line "// Test label: threads" and form their own
# executable with the extra label threads.
function(qv_add_layer_tests folder library)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp")
  set(unit_srcs)
  set(sim_srcs)
  set(unit_thread_srcs)
  set(sim_thread_srcs)
  foreach(src ${srcs})
    file(STRINGS "${src}" sim_includes REGEX "^#include \"sim/")
    file(STRINGS "${src}" thread_marks REGEX "^// Test label: threads")
    set(kind unit)
    if(sim_includes)
      set(kind sim)
    endif()
    if(thread_marks)
      list(APPEND ${kind}_thread_srcs "${src}")
    else()
      list(APPEND ${kind}_srcs "${src}")
    endif()
  endforeach()
  qv_add_test_executable("tests_${folder}" unit SOURCES ${unit_srcs} LIBS ${library})
  qv_add_test_executable("tests_${folder}_sim" sim SOURCES ${sim_srcs} LIBS ${library} qv_sim)
  qv_add_test_executable("tests_${folder}_threads" "unit;threads"
    SOURCES ${unit_thread_srcs} LIBS ${library})
  qv_add_test_executable("tests_${folder}_sim_threads" "sim;threads"
    SOURCES ${sim_thread_srcs} LIBS ${library} qv_sim)
endfunction()

function(qv_add_test_executable target label)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  # The ThreadSanitizer build holds only the tests labelled threads; qv_threads_tests builds
  # them, and nothing else of the tests.
  if(QV_TSAN)
    if(NOT "threads" IN_LIST label)
      return()
    endif()
    if(NOT TARGET qv_threads_tests)
      add_custom_target(qv_threads_tests)
    endif()
    add_dependencies(qv_threads_tests ${target})
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} qv_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${target} PRIVATE
    QV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  list(GET label 0 first_label)
  if(first_label STREQUAL "gui")
    qv_precompile(${target} ${target} QV_PCH_STD QV_PCH_WX_BASE QV_PCH_WX_GUI QV_PCH_TESTS)
  else()
    qv_precompile(${target} qv_test_support)
  endif()
  if(first_label STREQUAL "e2e")
    # A whole program per test, run in real time by the simulated instrument: one CTest test
    # each, started first (their cost) since they are the longest. They use little processor
    # time, so they share ctest's slots like any other test.
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_LIST ${target}_TESTS
      PROPERTIES LABELS ${first_label} TIMEOUT 300 COST 100)
    # Further labels: the discovered names are only known when ctest runs, so a script that
    # runs after the discovery labels them all.
    list(LENGTH label label_count)
    if(label_count GREATER 1)
      set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
      file(WRITE "${script}"
        "if(${target}_TESTS)\n"
        "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${label}\")\n"
        "endif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
    endif()
  elseif(first_label STREQUAL "gui")
    # Each GUI suite starts on an X server of its own (its keyboard focus is its own), so they
    # run in parallel like the others. A suite named "...WithoutGLX" gets a server without
    # OpenGL.
    qv_add_suite_tests(${target} LABELS ${label} TIMEOUT 900 COST 10
      LAUNCHER "${PROJECT_SOURCE_DIR}/tests/gui/own_display.sh"
      SUITE_ENVIRONMENT "WithoutGLX$" "QV_XVFB_ARGS=-extension GLX")
  else()
    qv_add_suite_tests(${target} LABELS ${label} TIMEOUT 900 COST 1)
  endif()
endfunction()

# Precompiled headers. Parsing the standard library, the toolkit and GoogleTest took most of a
# file's compile time, so each kind of target gets one header precompiled for it and the
# targets of the same kind (same flags) share it. The owner must have no compile definition
# that a sharing target defines otherwise; the sharing targets may define more.
set(QV_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio>
  <cstdlib> <cstring> <deque> <filesystem> <functional> <limits> <list> <map> <memory> <mutex>
  <optional> <set> <sstream> <string> <thread> <vector>)
set(QV_PCH_WX_BASE
  <wx/string.h> <wx/config.h> <wx/log.h> <wx/thread.h> <wx/datetime.h> <wx/filename.h>
  <wx/wxsqlite3.h>)
set(QV_PCH_WX_GUI
  <wx/app.h> <wx/artprov.h> <wx/dialog.h> <wx/frame.h> <wx/image.h> <wx/panel.h> <wx/sizer.h>
  <wx/statbmp.h> <wx/stattext.h> <wx/textctrl.h> <wx/timer.h>)
set(QV_PCH_TESTS <gtest/gtest.h> <gmock/gmock.h>)

option(QV_PCH "Precompiled headers" ON)

# qv_precompile(<target> <owner> <header lists...>): the owner precompiles the headers; any
# other target reuses the owner's.
function(qv_precompile target owner)
  if(NOT QV_PCH)
    return()
  endif()
  if(target STREQUAL owner)
    set(headers)
    foreach(list ${ARGN})
      list(APPEND headers ${${list}})
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
