# One CTest test per GoogleTest suite of a test executable. A process per test cost more than
# most tests themselves (starting an instrumented executable, and for the GUI the toolkit and
# an X server), so the tests of one suite share a process; suites still run in parallel.
#
# At configure time qv_add_suite_tests writes a script that ctest includes before it runs:
# the script lists the executable's suites (again only when the executable is newer than the
# last listing) and adds one test per suite, filtered to "<suite>.*".
# SUITE_ENVIRONMENT <regex> <VAR=value> gives the suites whose names match the regex that
# variable in their environment (e.g. the launcher's options for them).

function(qv_add_suite_tests target)
  cmake_parse_arguments(ARG "" "TIMEOUT;COST" "LABELS;LAUNCHER;SUITE_ENVIRONMENT" ${ARGN})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt")
  set(launcher "")
  foreach(word ${ARG_LAUNCHER})
    string(APPEND launcher "[==[${word}]==] ")
  endforeach()
  set(suite_environment "")
  if(ARG_SUITE_ENVIRONMENT)
    list(GET ARG_SUITE_ENVIRONMENT 0 pattern)
    list(GET ARG_SUITE_ENVIRONMENT 1 variable)
    set(suite_environment
"    if(suite MATCHES [==[${pattern}]==])
      set_tests_properties(\"\${suite}\" PROPERTIES ENVIRONMENT [==[${variable}]==])
    endif()
")
  endif()
  file(GENERATE OUTPUT "${script}" CONTENT
"set(exe [==[$<TARGET_FILE:${target}>]==])
set(listing [==[${listing}]==])
if(NOT EXISTS \"\${exe}\")
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
  return()
endif()
if(NOT EXISTS \"\${listing}\" OR \"\${exe}\" IS_NEWER_THAN \"\${listing}\")
  execute_process(COMMAND \"\${exe}\" --gtest_list_tests
                  WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
                  OUTPUT_VARIABLE out RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(WARNING \"${target}: listing its tests failed (\${result})\")
    add_test(${target}_LISTING_FAILED ${target}_LISTING_FAILED)
    return()
  endif()
  file(WRITE \"\${listing}\" \"\${out}\")
endif()
file(STRINGS \"\${listing}\" lines)
foreach(line IN LISTS lines)
  # A suite line starts at the first column: \"Suite.\" or \"Prefix/Suite.\", perhaps
  # followed by a comment on its type parameter.
  if(line MATCHES \"^([^ #][^ ]*)\\\\.\")
    set(suite \"\${CMAKE_MATCH_1}\")
    add_test(\"\${suite}\" ${launcher}\"\${exe}\" \"--gtest_filter=\${suite}.*\")
    set_tests_properties(\"\${suite}\" PROPERTIES
      LABELS [==[${ARG_LABELS}]==]
      TIMEOUT ${ARG_TIMEOUT}
      COST ${ARG_COST}
      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
${suite_environment}  endif()
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
