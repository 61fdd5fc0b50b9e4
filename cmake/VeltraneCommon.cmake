# Shared helpers for every folder of the tree.

set(VELTRANE_WARNINGS -Wall -Wextra -Wno-unused-parameter)

if(VELTRANE_BUILD_FUZZ)
  # Instrument every library the fuzz targets link, not only the targets themselves.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VELTRANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# veltrane_warnings(target): the project's warning set.
function(veltrane_warnings target)
  target_compile_options(${target} PRIVATE ${VELTRANE_WARNINGS})
endfunction()

# veltrane_test(NAME name SOURCES ... [LIBS ...] [LABEL unit|gui|e2e] [TIMEOUT s])
# One GoogleTest executable; its cases are registered with CTest one by one and carry the
# label. gui tests run with the offscreen Qt platform, so no display is needed.
function(veltrane_test)
  if(NOT VELTRANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} veltrane_private_tmpdir GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    VELTRANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VELTRANE_BIN_DIR="${VELTRANE_BIN_DIR}"
    VELTRANE_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures")
  veltrane_warnings(${T_NAME})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELTRANE_BIN_DIR=${VELTRANE_BIN_DIR}")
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
