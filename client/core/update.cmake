# Software update, chunked file transfer with its worker threads, the update control window, the
# project data transfer between servers, the remote check and the template upgrade control, and
# the updater program Trevask.

target_sources(veltrane_core PRIVATE
  update/filetransfer.cpp
  update/transferthreads.cpp
  update/updatelog.cpp
  update/updateapply.cpp
  update/frminfo.cpp
  update/updatecontrol.cpp
  update/projecttransfer.cpp
  update/remotecheck.cpp
  update/updatecell.cpp
  update/updatewindows.cpp
  include/veltrane/core/update/filetransfer.h
  include/veltrane/core/update/transferthreads.h
  include/veltrane/core/update/updatelog.h
  include/veltrane/core/update/updateapply.h
  include/veltrane/core/update/frminfo.h
  include/veltrane/core/update/updatecontrol.h
  include/veltrane/core/update/projecttransfer.h
  include/veltrane/core/update/remotecheck.h
  include/veltrane/core/update/updatecell.h
  include/veltrane/core/update/updatewindows.h
)
target_link_libraries(veltrane_core PUBLIC veltrane_services)

add_subdirectory(update/updater)

veltrane_test(NAME transfer_tests ONE_PROCESS LABEL unit
  SOURCES tests/core_app_main.cpp tests/transfer_test.cpp tests/transfer_threads_test.cpp
  LIBS veltrane_core veltrane_services_server)

# The update and the transfers against the real server's handlers, in process.
veltrane_test(NAME update_tests ONE_PROCESS LABEL unit
  SOURCES tests/core_app_main.cpp tests/update_run_test.cpp
  LIBS veltrane_core veltrane_server)

if(VELTRANE_BUILD_TESTS)
  # A stand-in client program in two versions for the end-to-end update (see update_standin.cpp).
  foreach(v 1 2)
    add_executable(update_standin_v${v} tests/update_standin.cpp)
    target_link_libraries(update_standin_v${v} PRIVATE veltrane_core)
    target_compile_definitions(update_standin_v${v} PRIVATE STANDIN_VERSION=${v})
    target_link_options(update_standin_v${v} PRIVATE -s)
    veltrane_warnings(update_standin_v${v})
  endforeach()
endif()

veltrane_test(NAME update_e2e_tests LABEL e2e ONE_PROCESS
  SOURCES tests/core_app_main.cpp tests/update_e2e_test.cpp tests/attachment_e2e_test.cpp
  LIBS veltrane_core)
if(TARGET update_e2e_tests)
  target_include_directories(update_e2e_tests PRIVATE "${CMAKE_SOURCE_DIR}/server/tests")
  add_dependencies(update_e2e_tests VeltraneSvrZ Trevask update_standin_v1 update_standin_v2)
endif()

# The windows, headless, against an in-process server.
veltrane_test(NAME update_gui_tests LABEL gui GUI ONE_PROCESS TIMEOUT 180
  SOURCES tests/update_control_test.cpp tests/transfer_windows_test.cpp
  LIBS veltrane_core veltrane_server Qt6::Test)
