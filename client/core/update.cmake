# Software update, chunked file transfer with its worker threads, the update control window, the
# project data transfer between servers, the remote check and the template upgrade control, and
# the updater program Trevask.

target_sources(veltrane_core PRIVATE
  src/filetransfer.cpp
  src/transferthreads.cpp
  src/updatelog.cpp
  src/updateapply.cpp
  src/frminfo.cpp
  include/veltrane/core/filetransfer.h
  include/veltrane/core/transferthreads.h
  include/veltrane/core/updatelog.h
  include/veltrane/core/updateapply.h
  include/veltrane/core/frminfo.h
)
target_link_libraries(veltrane_core PUBLIC veltrane_services)

add_subdirectory(updater)

veltrane_test(NAME transfer_tests LABEL unit
  SOURCES tests/core_app_main.cpp tests/transfer_test.cpp tests/transfer_threads_test.cpp
  LIBS veltrane_core veltrane_services_server)

# The update and the transfers against the real server's handlers, in process.
veltrane_test(NAME update_tests LABEL unit
  SOURCES tests/core_app_main.cpp tests/update_run_test.cpp
  LIBS veltrane_core veltrane_server)
