# cmake -DTTL=<bundle>/dsp.ttl -DAWK=<awk> -P MendLv2Manifest.cmake
# Mends the framework's generated LV2 manifest after each build of the bundle (see
# lv2-manifest.awk), writing under a temporary name that replaces the file only when complete.
execute_process(COMMAND "${AWK}" -f "${CMAKE_CURRENT_LIST_DIR}/lv2-manifest.awk" "${TTL}"
  OUTPUT_FILE "${TTL}.part" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${TTL}.part")
  message(FATAL_ERROR "mending ${TTL} failed: ${result}")
endif()
file(RENAME "${TTL}.part" "${TTL}")
