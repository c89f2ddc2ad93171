# The rules of the floors table: its upward arrows, the closure of a room's uses, the check
# that no room names one above it, and where a room's folder lies. The table itself is
# cmake/Layers.cmake (or a test's own).

# Arrows that point up, each with its reason: kv_upward(<room> <room above> <reason>).
macro(kv_upward from to reason)
  list(APPEND kv_upward "${from}>${to}")
  set(kv_upward_reason_${from}>${to} "${reason}")
endmacro()

# kv_room_closure(<room> <out>): the rooms a room may use, directly or through others.
function(kv_room_closure room out)
  set(closure "")
  foreach(used ${kv_uses_${room}})
    kv_room_closure(${used} below)
    list(APPEND closure ${used} ${below})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set(${out} "${closure}" PARENT_SCOPE)
endfunction()

# Fails when a room names one that is not listed before it, or an unknown one.
function(kv_check_floors)
  set(seen "")
  foreach(room ${kv_rooms})
    foreach(used ${kv_uses_${room}})
      if(NOT used IN_LIST kv_rooms)
        message(FATAL_ERROR "layering: ${room} uses ${used}, which is no room")
      elseif(NOT used IN_LIST seen)
        message(FATAL_ERROR "layering: ${room} uses ${used}, which stands above it")
      endif()
    endforeach()
    list(APPEND seen ${room})
  endforeach()
  foreach(arrow ${kv_upward})
    string(REPLACE ">" ";" ends ${arrow})
    list(GET ends 0 from)
    list(GET ends 1 to)
    list(FIND kv_rooms ${from} from_floor)
    list(FIND kv_rooms ${to} to_floor)
    if(from_floor LESS 0 OR to_floor LESS 0 OR to_floor LESS from_floor)
      message(FATAL_ERROR "layering: ${arrow} is listed as upward but is not")
    endif()
  endforeach()
endfunction()

# The folder of a room in the source tree, relative to it.
function(kv_room_folder room root out)
  if(IS_DIRECTORY ${root}/src/${room})
    set(${out} src/${room} PARENT_SCOPE)
  else()
    set(${out} ${room} PARENT_SCOPE)
  endif()
endfunction()
