# Shared helpers for every folder of the tree.

set(VELTRANE_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# The sanitizers of a fuzz build: scripts/fuzz.sh takes both, the tree the fuzz tests build only the
# undefined-behaviour one (fuzz/tests.cmake).
set(VELTRANE_FUZZ_SANITIZERS "address,undefined" CACHE STRING "Sanitizers of the fuzz build")
if(VELTRANE_BUILD_FUZZ)
  # Instrument every library the fuzz targets link, not only the targets themselves. Every report of
  # the sanitizers ends the run, so that an undefined operation fails it like a crash does.
  add_compile_options(-fsanitize=fuzzer-no-link,${VELTRANE_FUZZ_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VELTRANE_FUZZ_SANITIZERS})
endif()

if(VELTRANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# veltrane_warnings(target): the project's warning set.
function(veltrane_warnings target)
  target_compile_options(${target} PRIVATE ${VELTRANE_WARNINGS})
endfunction()

# veltrane_test(NAME name SOURCES ... [LIBS ...] [LABEL unit|gui|e2e] [TIMEOUT s] [ONE_PROCESS] [ALONE] [SHARDS n])
# One GoogleTest executable carrying the label. ONE_PROCESS, for a program whose cases stand alone:
# CTest runs all its cases in one process, as one test named after the program, or with SHARDS n as
# n tests name/1 .. name/n each running every n-th case (GoogleTest's sharding); a failure names its
# case in the output, and a program or shard may take 30 minutes. Otherwise each case is a CTest
# test of its own, in a process of its own, with TIMEOUT as its limit (120 s unless given). gui
# tests run with the offscreen Qt platform, so no display is needed. ALONE (with ONE_PROCESS): CTest
# runs the program while no other test runs, for a program that times answers in wall-clock seconds
# and would otherwise time the other programs' load on a machine of two cores as well.
function(veltrane_test)
  if(NOT VELTRANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "ONE_PROCESS;GUI;ALONE" "NAME;LABEL;TIMEOUT;SHARDS" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  # GUI: the program's one application object comes from tests/support/gui_main.cpp, the client's
  # own for the programs under client/, a plain QApplication below.
  if(T_GUI)
    target_sources(${T_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support/gui_main.cpp")
    if(CMAKE_CURRENT_SOURCE_DIR MATCHES "/client/")
      target_compile_definitions(${T_NAME} PRIVATE VELTRANE_CLIENT_APPLICATION)
    endif()
  endif()
  # SQLite for the end-to-end tests, which copy the demo database into their server's
  target_include_directories(${T_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/tests/support")
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} veltrane_private_tmpdir SQLite::SQLite3 GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    VELTRANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELTRANE_BIN_DIR="${VELTRANE_BIN_DIR}"
    VELTRANE_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  veltrane_warnings(${T_NAME})
  if(NOT VELTRANE_TEST_OPTIMIZE)
    target_compile_options(${T_NAME} PRIVATE -O0)
  endif()
  # the tests may run as root, where the embedded browser (a window some buttons open) ends the
  # whole process unless its sandbox is off
  set(environment "QT_QPA_PLATFORM=offscreen;VELTRANE_BIN_DIR=${VELTRANE_BIN_DIR};QTWEBENGINE_DISABLE_SANDBOX=1")
  if(NOT T_ONE_PROCESS)
    if(NOT T_TIMEOUT)
      set(T_TIMEOUT 120)
    endif()
    # listing the cases takes more than the default 5 s on a busy machine, and a failed listing
    # stops the whole CTest run
    gtest_discover_tests(${T_NAME}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${environment}")
    return()
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  foreach(shard RANGE 1 ${T_SHARDS})
    if(T_SHARDS EQUAL 1)
      set(test_name ${T_NAME})
      set(shard_environment)
    else()
      set(test_name ${T_NAME}/${shard})
      math(EXPR index "${shard} - 1")
      set(shard_environment "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}")
    endif()
    add_test(NAME ${test_name} COMMAND ${T_NAME} WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties(${test_name} PROPERTIES LABELS ${T_LABEL} TIMEOUT 1800
                         ENVIRONMENT "${environment};${shard_environment}")
    if(T_ALONE)
      set_tests_properties(${test_name} PROPERTIES RUN_SERIAL TRUE)
    endif()
  endforeach()
endfunction()

# veltrane_form_list(<target> <folder>): a target copying the sheet forms (*.cll) of a folder into
# the program folder's FormList.
function(veltrane_form_list target folder)
  file(GLOB forms CONFIGURE_DEPENDS "${folder}/*.cll")
  set(outputs)
  foreach(form ${forms})
    get_filename_component(name "${form}" NAME)
    set(out "${VELTRANE_BIN_DIR}/FormList/${name}")
    add_custom_command(OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${VELTRANE_BIN_DIR}/FormList"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${form}" "${out}"
      DEPENDS "${form}" VERBATIM)
    list(APPEND outputs "${out}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
