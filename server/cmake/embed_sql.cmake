# Writes a C++ source that holds the SQL scripts as raw string literals.
# -DOUT=file -DSCHEMA=a.sql|b.sql -DDEMO=c.sql|d.sql
function(emit_list var files)
  string(REPLACE "|" ";" files "${files}")
  list(SORT files)
  set(body "")
  foreach(f IN LISTS files)
    if(f STREQUAL "")
      continue()
    endif()
    file(READ "${f}" text)
    string(FIND "${text}" ")vsql\"" bad)
    if(NOT bad EQUAL -1)
      message(FATAL_ERROR "${f} contains the delimiter )vsql\"")
    endif()
    get_filename_component(name "${f}" NAME)
    string(APPEND body "        {\"${name}\", R\"vsql(${text})vsql\"},\n")
  endforeach()
  set(${var} "${body}" PARENT_SCOPE)
endfunction()

emit_list(schema_body "${SCHEMA}")
emit_list(demo_body "${DEMO}")
file(WRITE "${OUT}.tmp" "// Generated from server/schema and server/demo; do not edit.
#include \"veltrane/server/bootstrap.h\"

namespace veltrane::server::embedded {

std::vector<SqlScript> schemaScripts() {
    return {
${schema_body}    };
}

std::vector<SqlScript> demoScripts() {
    return {
${demo_body}    };
}

}  // namespace veltrane::server::embedded
")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
