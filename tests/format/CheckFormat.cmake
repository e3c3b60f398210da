# cmake -DROOT=<source tree> -DCLANG_FORMAT=<clang-format> -P CheckFormat.cmake
# Fails naming every C++ source of the project that differs from .clang-format.
file(GLOB_RECURSE sources RELATIVE "${ROOT}"
  "${ROOT}/dsp/*.h" "${ROOT}/dsp/*.cpp" "${ROOT}/engine/*.h" "${ROOT}/engine/*.cpp"
  "${ROOT}/family/*.h" "${ROOT}/family/*.cpp" "${ROOT}/plugin/*.h" "${ROOT}/plugin/*.cpp"
  "${ROOT}/ui/*.h" "${ROOT}/ui/*.cpp" "${ROOT}/tools/*.h" "${ROOT}/tools/*.cpp"
  "${ROOT}/tests/*.h" "${ROOT}/tests/*.cpp" "${ROOT}/bench/*.h" "${ROOT}/bench/*.cpp")
set(unformatted "")
foreach(source IN LISTS sources)
  execute_process(COMMAND "${CLANG_FORMAT}" --style=file --dry-run --Werror "${source}"
    WORKING_DIRECTORY "${ROOT}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    list(APPEND unformatted "${source}")
  endif()
endforeach()
if(unformatted)
  list(JOIN unformatted "\n  " names)
  message(FATAL_ERROR "not formatted as .clang-format asks (run clang-format -i on them):\n  ${names}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources follow .clang-format")
