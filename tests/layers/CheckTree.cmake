# cmake -DROOT=<source tree> -P CheckTree.cmake: fails naming every include that runs up the
# layers (see Layers.cmake).
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/Layers.cmake")
if(NOT IS_DIRECTORY "${ROOT}/dsp" OR NOT IS_DIRECTORY "${ROOT}/plugin")
  message(FATAL_ERROR "not the source tree: ${ROOT}")
endif()
quorlen_layer_violations("${ROOT}" violations)
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes that run up the layers:\n  ${text}")
endif()
