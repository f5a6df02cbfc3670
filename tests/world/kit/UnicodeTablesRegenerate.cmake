# Writes the Unicode tables again with tools/unicode-classes/generate.py and compares them with the
# committed header. The tables follow the Unicode version of the Python that writes them, so the
# check is skipped where that version is not the one the header was written from.
#   cmake -DPYTHON=<python3> -DSOURCE_DIR=<checkout> -DOUTPUT=<file> -P UnicodeTablesRegenerate.cmake

set(committed "${SOURCE_DIR}/source/world/kit/UnicodeTables.h")
file(STRINGS "${committed}" first_line LIMIT_COUNT 1)
string(REGEX MATCH "Unicode ([0-9.]+)" _ "${first_line}")
set(committed_version "${CMAKE_MATCH_1}")

execute_process(COMMAND "${PYTHON}" -c "import unicodedata; print(unicodedata.unidata_version)"
    OUTPUT_VARIABLE python_version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot run ${PYTHON}")
endif()

if(NOT python_version STREQUAL committed_version)
    message("SKIPPED: this Python has Unicode ${python_version}, the tables were written from ${committed_version}")
    return()
endif()

execute_process(COMMAND "${PYTHON}" "${SOURCE_DIR}/tools/unicode-classes/generate.py" "${OUTPUT}" RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "generate.py failed")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${committed}" RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "the tables generate.py writes differ from ${committed}")
endif()
