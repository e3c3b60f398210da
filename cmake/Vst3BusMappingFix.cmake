# quorlen_fix_vst3_bus_mapping(target): compile target against a corrected copy of the
# framework's VST3 common header.
#
# The VST3 client wrapper of the installed framework (7.0.5) copies each input bus's channel
# mapping by value in every audio callback, and the copy allocates its channel vectors: heap
# calls on the audio thread in every block. Later framework versions take a reference there.
# This generates a copy of that one header into the build tree with exactly that change and puts
# it ahead of the framework on the target's include path (the wrapper includes the header by its
# module path, so the copy takes its place). A framework that already takes the reference is
# used unchanged; one that has neither line stops the configure step.
function(quorlen_fix_vst3_bus_mapping target)
  set(header juce_audio_processors/format_types/juce_VST3Common.h)
  set(original "${JUCE_MODULES_DIR}/${header}")
  if(NOT EXISTS "${original}")
    message(FATAL_ERROR "VST3 bus-mapping fix: ${original} not found (is JUCE_MODULES_DIR set?)")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")

  set(copying "const auto mapping = map[busIndex];")
  set(referencing "const auto& mapping = map[busIndex];")
  # The search runs on the bytes (in hex): reading as text would drop the header's carriage returns.
  string(HEX "${copying}" copyingHex)
  string(HEX "${referencing}" referencingHex)
  file(READ "${original}" bytes HEX)
  string(FIND "${bytes}" "${copyingHex}" first)
  string(FIND "${bytes}" "${copyingHex}" last REVERSE)
  if(first EQUAL -1)
    string(FIND "${bytes}" "${referencingHex}" fixed)
    if(fixed EQUAL -1)
      message(FATAL_ERROR "VST3 bus-mapping fix: ${original} has neither '${copying}' nor "
        "'${referencing}'; check this framework version's bus mapping by hand")
    endif()
    message(STATUS "VST3 bus-mapping fix: the framework already takes the mapping by reference")
    return()
  endif()
  math(EXPR odd "${first} % 2")
  if(NOT first EQUAL last OR odd)
    message(FATAL_ERROR "VST3 bus-mapping fix: '${copying}' is not in ${original} exactly once; "
      "check this framework version's bus mapping by hand")
  endif()
  string(REPLACE "${copyingHex}" "${referencingHex}" expected "${bytes}")

  # Written as text with the original's line ends, then checked byte for byte against the
  # original with the one change; configure leaves an unchanged copy's time stamp alone.
  set(dir "${CMAKE_BINARY_DIR}/framework-fixes")
  set(copy "${dir}/${header}")
  string(FIND "${bytes}" "0d0a" crlf)
  if(crlf EQUAL -1)
    set(newlines UNIX)
  else()
    set(newlines CRLF)
  endif()
  file(READ "${original}" text)
  string(REPLACE "${copying}" "${referencing}" text "${text}")
  file(CONFIGURE OUTPUT "${copy}" CONTENT "${text}" @ONLY NEWLINE_STYLE ${newlines})
  file(READ "${copy}" written HEX)
  if(NOT written STREQUAL expected)
    message(FATAL_ERROR "VST3 bus-mapping fix: could not write ${copy} as ${original} with only "
      "the one line changed")
  endif()
  target_include_directories(${target} BEFORE PRIVATE "${dir}")
  message(STATUS "VST3 bus-mapping fix: ${target} compiles against ${copy}")
endfunction()
