# Run after a test program is linked: asks it for its tests and writes the ctest file that runs
# them, one process per suite (a test program starts in about a tenth of a second, mostly the
# dynamic loader's work on its libraries: one start per suite instead of per test saves about a
# third of the test run's processor time). A program holds the tests of several folders: each
# test belongs to the folder of the file that defines it, and a suite is named after its folder,
# "<dir>: Suite.*". The suites named in a folder's SOLO run one process per test.
#
# In: TEST_EXECUTABLE, CTEST_FILE, WORKING_DIRECTORY, SOURCE_DIR (tests/), BUILD_DIR (where the
# compiles ran: a source compiled on its own is named relative to it), DIRS (one entry per
# folder: "dir|timeout seconds per test|resource lock or empty|comma-separated solo suites").
cmake_minimum_required(VERSION 3.25)

set(listing_file "${CTEST_FILE}.json")
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests "--gtest_output=json:${listing_file}"
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT EXISTS "${listing_file}")
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${status}):\n${output}")
endif()

set(known "")
foreach(entry IN LISTS DIRS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 dir)
  list(GET fields 1 timeout_${dir})
  list(GET fields 2 lock_${dir})
  list(GET fields 3 solo)
  string(REPLACE "," ";" solo_${dir} "${solo}")
  list(APPEND known "${dir}")
endforeach()

# GoogleTest's listing, one key a line: a suite's name indented by six spaces, each of its tests'
# names and files by ten.
file(STRINGS "${listing_file}" lines REGEX "^(      |          )\"(name|file)\": \"")
set(keys "")
set(suite "")
set(test "")
foreach(line IN LISTS lines)
  string(REPLACE "\\/" "/" line "${line}")
  if(line MATCHES "^      \"name\": \"(.*)\",?$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^          \"name\": \"(.*)\",?$")
    set(test "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^          \"file\": \"(.*)\",?$")
    get_filename_component(source "${CMAKE_MATCH_1}" ABSOLUTE BASE_DIR "${BUILD_DIR}")
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
    get_filename_component(dir "${relative}" DIRECTORY)
    if(NOT dir IN_LIST known)
      message(FATAL_ERROR "${TEST_EXECUTABLE}: ${suite}.${test} is defined in ${source}, in none of its folders (${known})")
    endif()
    set(key "${dir}|${suite}")
    if(NOT DEFINED tests_${key})
      list(APPEND keys "${key}")
      set(tests_${key} "")
    endif()
    list(APPEND tests_${key} "${test}")
  endif()
endforeach()

# Suites of one name in two folders: each folder's part runs its own tests.
foreach(key IN LISTS keys)
  string(REPLACE "|" ";" parts "${key}")
  list(GET parts 1 suite)
  if(NOT DEFINED folders_${suite})
    set(folders_${suite} 0)
  endif()
  math(EXPR folders_${suite} "${folders_${suite}} + 1")
endforeach()

set(script "")
macro(add_one name filter count dir)
  # A suite may take its tests' time added up, up to ten minutes (a lone test keeps its own limit).
  set(timeout ${timeout_${dir}})
  math(EXPR limit "${timeout} * ${count}")
  if(limit GREATER 600 AND timeout LESS 600)
    set(limit 600)
  elseif(limit GREATER timeout AND timeout GREATER_EQUAL 600)
    set(limit ${timeout})
  endif()
  string(APPEND script "add_test([=[${name}]=] \"${TEST_EXECUTABLE}\" [=[--gtest_filter=${filter}]=] --gtest_also_run_disabled_tests)\n")
  string(APPEND script "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY \"${WORKING_DIRECTORY}\" TIMEOUT ${limit}")
  if(lock_${dir})
    string(APPEND script " RESOURCE_LOCK ${lock_${dir}}")
  endif()
  # A lone test that skipped (no virtual display, no private network) is told as skipped. A suite
  # is not: its output could say so only in words that also fit a suite whose every test failed.
  if(${count} EQUAL 1)
    string(APPEND script " SKIP_REGULAR_EXPRESSION [=[\\[  SKIPPED \\]]=]")
  endif()
  string(APPEND script ")\n")
endmacro()
foreach(key IN LISTS keys)
  string(REPLACE "|" ";" parts "${key}")
  list(GET parts 0 dir)
  list(GET parts 1 suite)
  set(tests ${tests_${key}})
  list(LENGTH tests count)
  if(suite IN_LIST solo_${dir})
    foreach(test IN LISTS tests)
      add_one("${dir}: ${suite}.${test}" "${suite}.${test}" 1 "${dir}")
    endforeach()
  elseif(folders_${suite} GREATER 1)
    list(TRANSFORM tests PREPEND "${suite}.")
    string(JOIN ":" filter ${tests})
    add_one("${dir}: ${suite}.*" "${filter}" ${count} "${dir}")
  else()
    add_one("${dir}: ${suite}.*" "${suite}.*" ${count} "${dir}")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
