# cmake -DROOT=<source tree> -P CheckLayering.cmake
# Fails when a file of src/runtime or gba includes a header its room may not use. A room is a
# folder of the table below, named by its include prefix; its subfolders belong to it, except
# that the folder roots "runtime" and "gba" hold only their own files. Folders that no room
# covers are not checked: add a room here when one is created.
cmake_minimum_required(VERSION 3.25)

set(kv_gba_rooms gba gba/audio gba/bios gba/bus gba/cart gba/io gba/ppu)

# What each room may include besides itself: rooms, or single headers where a lower room reaches
# a higher one through a narrow interface.
set(kv_rooms
  runtime
  runtime/config
  runtime/core
  runtime/selfheal
  runtime/recompiler
  runtime/diagnostics
  runtime/session
  ${kv_gba_rooms})
set(kv_allow_runtime "")
set(kv_allow_runtime/config runtime gba gba/bios gba/cart)
set(kv_allow_runtime/diagnostics runtime)
set(kv_allow_runtime/core runtime runtime/diagnostics ${kv_gba_rooms})
set(kv_allow_runtime/selfheal runtime runtime/diagnostics runtime/core runtime/recompiler ${kv_gba_rooms})
set(kv_allow_runtime/recompiler runtime)
set(kv_allow_runtime/session runtime runtime/config runtime/core runtime/selfheal runtime/diagnostics
  ${kv_gba_rooms})
set(kv_allow_gba runtime)
set(kv_allow_gba/audio runtime gba)
set(kv_allow_gba/cart runtime gba)
set(kv_allow_gba/ppu runtime gba)
set(kv_allow_gba/bios runtime gba runtime/core/cpu/arm_cpu_state.h)
set(kv_allow_gba/io runtime gba gba/audio gba/ppu runtime/core/runtime_trace.h)
set(kv_allow_gba/bus runtime gba gba/audio gba/bios gba/cart gba/io gba/ppu)

# The room of a file given by its include path (runtime/core/x.h), or "" when none covers it.
function(kv_room_of path out)
  get_filename_component(dir ${path} DIRECTORY)
  set(found "")
  foreach(room ${kv_rooms})
    string(LENGTH "${room}" length)
    string(LENGTH "${found}" found_length)
    if(dir STREQUAL room)
      set(match TRUE)
    elseif(room MATCHES "/" AND dir MATCHES "^${room}/")
      set(match TRUE)
    else()
      set(match FALSE)
    endif()
    if(match AND length GREATER found_length)
      set(found ${room})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(NOT ROOT)
  message(FATAL_ERROR "layering: pass -DROOT=<source tree>")
endif()
file(GLOB_RECURSE kv_files RELATIVE ${ROOT}
  ${ROOT}/src/runtime/*.h ${ROOT}/src/runtime/*.cpp ${ROOT}/src/runtime/*.c
  ${ROOT}/gba/*.h ${ROOT}/gba/*.cpp ${ROOT}/gba/*.c)
list(SORT kv_files)
set(kv_wrong 0)
foreach(file ${kv_files})
  string(REGEX REPLACE "^src/" "" path ${file})
  kv_room_of(${path} room)
  if(room STREQUAL "")
    continue()
  endif()
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
    kv_room_of(${header} target)
    if(target STREQUAL "" OR target STREQUAL room)
      continue()
    endif()
    if(NOT target IN_LIST kv_allow_${room} AND NOT header IN_LIST kv_allow_${room})
      message(NOTICE "layering: ${file} includes \"${header}\": ${room} may not use ${target}")
      math(EXPR kv_wrong "${kv_wrong} + 1")
    endif()
  endforeach()
endforeach()
if(kv_wrong GREATER 0)
  message(FATAL_ERROR "layering: ${kv_wrong} include(s) against the allowed directions (cmake/CheckLayering.cmake)")
endif()
