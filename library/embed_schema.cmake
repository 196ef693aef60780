# Writes OUTPUT, a C++ source holding every migration file of SCHEMA_DIR as a raw string, in the
# order of their numbers. Run at build time, so a changed or added file rebuilds the library.
file(GLOB migrations RELATIVE ${SCHEMA_DIR} ${SCHEMA_DIR}/[0-9][0-9][0-9][0-9]_*.sql)
list(SORT migrations)
set(body "")
foreach(migration ${migrations})
  file(READ ${SCHEMA_DIR}/${migration} text)
  string(SUBSTRING ${migration} 0 4 number)
  math(EXPR version "${number}")
  string(APPEND body "    {${version}, \"${migration}\", R\"tovalin_sql(${text})tovalin_sql\"},\n")
endforeach()
set(source "// Made at build time from library/schema/*.sql; do not edit.\n#include \"library/library_schema.h\"\n\nconst std::vector<TMigration>& Migrations() {\n    static const std::vector<TMigration> migrations{\n${body}    };\n    return migrations;\n}\n")
file(WRITE ${OUTPUT}.new "${source}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
