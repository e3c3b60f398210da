# cmake -DWORK=<scratch folder> -P CheckRules.cmake: the include rule of Layers.cmake on small
# trees written here, each with the upward includes it must find.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/Layers.cmake")

set(failures "")
# expect(NAME EXPECTED_VIOLATION...): the tree in WORK/NAME must give exactly these.
function(expect name)
  quorlen_layer_violations("${WORK}/${name}" found)
  set(wanted ${ARGN})
  list(SORT wanted)
  list(SORT found)
  if(NOT "${found}" STREQUAL "${wanted}")
    set(failures "${failures}\n${name}: found [${found}], expected [${wanted}]" PARENT_SCOPE)
  endif()
endfunction()

# write(NAME FILE INCLUDE...): FILE in the tree NAME, including each INCLUDE.
function(write name file)
  set(text "")
  foreach(include IN LISTS ARGN)
    string(APPEND text "#include \"${include}\"\n")
  endforeach()
  string(APPEND text "#include <juce_core/juce_core.h>\n")
  file(WRITE "${WORK}/${name}/${file}" "${text}")
endfunction()

file(REMOVE_RECURSE "${WORK}")

# Every include runs down, or stays in its layer; the processor creates its editor; tools and
# tests include anything; a generated header beside a file does not count.
write(down dsp/A.h)
write(down engine/B.h dsp/A.h)
write(down engine/B.cpp engine/B.h dsp/A.h)
write(down family/F.h engine/B.h)
write(down plugin/P.h family/F.h engine/B.h)
write(down plugin/QuorlenProcessor.cpp plugin/P.h ui/QuorlenEditor.h)
write(down ui/kit/K.h plugin/P.h BinaryData.h)
write(down ui/kit/K.cpp K.h)
write(down ui/QuorlenEditor.h ui/kit/K.h plugin/P.h family/F.h)
write(down tools/T.cpp ui/QuorlenEditor.h)
write(down tests/X.cpp ui/QuorlenEditor.h tools/T.h)
expect(down)

# Each upward include is found, also one written relative to the file.
write(up dsp/A.h engine/B.h)
write(up engine/B.h plugin/P.h)
write(up engine/C.cpp ../plugin/P.h)
write(up family/F.cpp plugin/P.h)
write(up plugin/P.h)
write(up plugin/Other.cpp ui/QuorlenEditor.h)
write(up ui/QuorlenEditor.h)
write(up ui/kit/K.cpp ui/QuorlenEditor.h)
write(up dsp/D.cpp tests/support/S.h)
expect(up
  "dsp/A.h includes engine/B.h"
  "engine/B.h includes plugin/P.h"
  "engine/C.cpp includes plugin/P.h"
  "family/F.cpp includes plugin/P.h"
  "plugin/Other.cpp includes ui/QuorlenEditor.h"
  "ui/kit/K.cpp includes ui/QuorlenEditor.h"
  "dsp/D.cpp includes tests/support/S.h")

# Before family/ exists the services it is to hold sit in the kit, and plugin/ may include them,
# but nothing else of the kit.
write(early plugin/P.cpp ui/kit/PresetStore.h ui/kit/DocumentReader.h ui/kit/Motion.h)
write(early ui/kit/PresetStore.h)
write(early ui/kit/DocumentReader.h)
write(early ui/kit/Motion.h)
expect(early "plugin/P.cpp includes ui/kit/Motion.h")

# Once it exists, a service left in the kit is the kit's.
write(late plugin/P.cpp ui/kit/PresetStore.h family/DocumentReader.h)
write(late ui/kit/PresetStore.h)
write(late family/DocumentReader.h)
expect(late "plugin/P.cpp includes ui/kit/PresetStore.h")

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "the include rule misjudged:${failures}")
endif()
