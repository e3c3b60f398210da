# The include rule of the source tree. From the bottom the layers are dsp/, engine/, family/,
# plugin/, ui/kit/ and ui/: a file may include headers of its own layer and of the layers below,
# never of one above. The one upward include is the processor creating its editor
# (plugin/QuorlenProcessor.cpp includes ui/QuorlenEditor.h). tools/, tests/ and bench/ may include
# anything; no layer includes them. Includes in angle brackets (the framework, the system) and
# files that are not in the tree (generated ones) do not count.

# The layer of a path relative to the tree's root: 0 (dsp) … 5 (ui), 9 for tools, tests and
# bench, -1 for anything else.
function(quorlen_layer_of path out)
  if(path MATCHES "^dsp/")
    set(layer 0)
  elseif(path MATCHES "^engine/")
    set(layer 1)
  elseif(path MATCHES "^family/")
    set(layer 2)
  elseif(path MATCHES "^plugin/")
    set(layer 3)
  elseif(path MATCHES "^ui/kit/")
    set(layer 4)
  elseif(path MATCHES "^ui/")
    set(layer 5)
  elseif(path MATCHES "^(tools|tests|bench)/")
    set(layer 9)
  else()
    set(layer -1)
  endif()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

# Every include of the tree under root that runs up the layers, as "FILE includes TARGET".
function(quorlen_layer_violations root out)
  set(family_services "")
  if(NOT IS_DIRECTORY "${root}/family")
    # Until the family layer exists, the services it is to hold still live in the kit; an
    # include of one of them is an include of the family layer.
    set(family_services PresetStore FamilySettings Updates FeedRequest DocumentReader SafeFile)
  endif()

  set(violations "")
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${root}"
       "${root}/dsp/*" "${root}/engine/*" "${root}/family/*" "${root}/plugin/*" "${root}/ui/*")
  list(SORT files)
  foreach(file IN LISTS files)
    if(NOT file MATCHES "\\.(h|hpp|cpp|mm)$")
      continue()
    endif()
    quorlen_layer_of("${file}" from)
    get_filename_component(folder "${file}" DIRECTORY)
    file(STRINGS "${root}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" target "${line}")
      # Includes name a path from the tree's root, or one beside the including file.
      quorlen_layer_of("${target}" to)
      if(to LESS 0)
        get_filename_component(beside "${root}/${folder}/${target}" ABSOLUTE)
        if(NOT EXISTS "${beside}")
          continue()
        endif()
        file(RELATIVE_PATH target "${root}" "${beside}")
        quorlen_layer_of("${target}" to)
      endif()
      if(to EQUAL 4 AND family_services)
        get_filename_component(name "${target}" NAME_WE)
        if(name IN_LIST family_services)
          set(to 2)
        endif()
      endif()
      if(to GREATER from AND NOT (file STREQUAL "plugin/QuorlenProcessor.cpp" AND target STREQUAL "ui/QuorlenEditor.h"))
        list(APPEND violations "${file} includes ${target}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${violations}" PARENT_SCOPE)
endfunction()
