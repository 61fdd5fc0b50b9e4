# Short fuzz runs among the tests. Every target of fuzz/ is built again with clang, libFuzzer and
# UndefinedBehaviorSanitizer in a tree of its own (fuzz-ubsan/ in the build folder, the libraries it
# links instrumented too) and runs as a test for a few seconds from its seeds: a sanitizer report, a
# crash, a hang or a huge allocation on damaged input fails the test.

find_program(VELTRANE_FUZZ_CC clang)
find_program(VELTRANE_FUZZ_CXX clang++)
set(fuzz_runtime "")
if(VELTRANE_FUZZ_CXX)
  execute_process(COMMAND "${VELTRANE_FUZZ_CXX}" -print-runtime-dir OUTPUT_VARIABLE fuzz_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT VELTRANE_FUZZ_CC OR NOT VELTRANE_FUZZ_CXX OR NOT EXISTS "${fuzz_runtime}/libclang_rt.fuzzer-${CMAKE_SYSTEM_PROCESSOR}.a")
  message(FATAL_ERROR "the fuzz tests need clang and libFuzzer (Debian: clang libclang-rt-14-dev, which scripts/deps.sh "
                      "installs); -DVELTRANE_FUZZ_TESTS=OFF builds the tests without them")
endif()

set(VELTRANE_FUZZ_TEST_SECONDS 5 CACHE STRING "Seconds each fuzz target runs as a test")
set(fuzz_tree "${CMAKE_BINARY_DIR}/fuzz-ubsan")
# The inner build takes as many jobs as the outer one was given.
set(fuzz_jobs "$ENV{VELTRANE_JOBS}")
if(NOT fuzz_jobs)
  cmake_host_system_information(RESULT fuzz_jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()

include(ExternalProject)
ExternalProject_Add(fuzz_ubsan
  SOURCE_DIR "${CMAKE_SOURCE_DIR}"
  BINARY_DIR "${fuzz_tree}"
  CMAKE_ARGS
    -DCMAKE_C_COMPILER=${VELTRANE_FUZZ_CC}
    -DCMAKE_CXX_COMPILER=${VELTRANE_FUZZ_CXX}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    -DVELTRANE_DEBUG_INFO=OFF
    -DVELTRANE_BUILD_TESTS=OFF
    -DVELTRANE_BUILD_FUZZ=ON
    -DVELTRANE_FUZZ_SANITIZERS=undefined
  BUILD_COMMAND "${CMAKE_COMMAND}" --build "${fuzz_tree}" --target fuzz_all --parallel ${fuzz_jobs}
  # the inner tree knows its own sources' changes
  BUILD_ALWAYS TRUE
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD TRUE)

# One test per target, named by the target's own folder's CMakeLists.txt.
file(GLOB fuzz_lists "${CMAKE_SOURCE_DIR}/fuzz/*/CMakeLists.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fuzz_lists})
foreach(list ${fuzz_lists})
  file(STRINGS "${list}" calls REGEX "^veltrane_fuzz\\(")
  foreach(call ${calls})
    string(REGEX REPLACE "^veltrane_fuzz\\(([A-Za-z0-9_]+).*" "\\1" target "${call}")
    string(REGEX REPLACE "^fuzz_" "" seeds "${target}")
    add_test(NAME ${target}_ubsan
             COMMAND bash "${CMAKE_SOURCE_DIR}/fuzz/run_short.sh" "${fuzz_tree}/bin/${target}" "${CMAKE_SOURCE_DIR}/fuzz/seeds/${seeds}"
                     ${VELTRANE_FUZZ_TEST_SECONDS} "${CMAKE_BINARY_DIR}/fuzz-runs/${target}")
    set_tests_properties(${target}_ubsan PROPERTIES LABELS "unit;fuzz" TIMEOUT 300)
  endforeach()
endforeach()
