# Run after a test program is linked: asks it for its tests and writes the ctest file that runs
# them, one process per suite (a test program starts in about a tenth of a second, mostly the
# dynamic loader's work on its libraries: one start per suite instead of per test saves about a
# third of the test run's processor time). The suites named in SOLO run one process per test.
#
# In: TEST_EXECUTABLE, CTEST_FILE, NAME (the program's short name), TIMEOUT (seconds per test),
# LOCK (optional resource lock), SOLO (optional comma-separated suites).
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" SOLO "${SOLO}")

execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  # "Suite." or "Prefix/Suite.  # TypeParam = ...", then "  Test" or "  Test/0  # GetParam() = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
    set(tests_${suite} "")
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    math(EXPR count_${suite} "${count_${suite}} + 1")
    list(APPEND tests_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(script "")
macro(add_one name filter count)
  # A suite may take its tests' time added up, up to ten minutes (a lone test keeps its own limit).
  math(EXPR limit "${TIMEOUT} * ${count}")
  if(limit GREATER 600 AND TIMEOUT LESS 600)
    set(limit 600)
  elseif(limit GREATER TIMEOUT AND TIMEOUT GREATER_EQUAL 600)
    set(limit ${TIMEOUT})
  endif()
  string(APPEND script "add_test([=[${name}]=] \"${TEST_EXECUTABLE}\" [=[--gtest_filter=${filter}]=] --gtest_also_run_disabled_tests)\n")
  string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY \"${WORKING_DIRECTORY}\" TIMEOUT ${limit}")
  if(LOCK)
    string(APPEND script " RESOURCE_LOCK ${LOCK}")
  endif()
  # A lone test that skipped (no virtual display, no private network) is told as skipped. A suite
  # is not: its output could say so only in words that also fit a suite whose every test failed.
  if(${count} EQUAL 1)
    string(APPEND script " SKIP_REGULAR_EXPRESSION [=[\\[  SKIPPED \\]]=]")
  endif()
  string(APPEND script ")\n")
endmacro()
foreach(suite IN LISTS suites)
  if(suite IN_LIST SOLO)
    foreach(test IN LISTS tests_${suite})
      add_one("${NAME}: ${suite}.${test}" "${suite}.${test}" 1)
    endforeach()
  else()
    add_one("${NAME}: ${suite}.*" "${suite}.*" ${count_${suite}})
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
