# Each room of the floors table (cmake/Layers.cmake) is one static library, kv_<room> with "/"
# as "_", linked with the rooms it uses. A call into a room it does not use then finds no
# definition at link time; the build also checks includes before compiling and the symbols each
# library takes from the others after archiving.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
kv_check_floors()
find_package(Threads REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set_property(GLOBAL PROPERTY KV_LIBRARIES "")

function(kv_room_target room out)
  string(REPLACE "/" "_" name ${room})
  set(${out} kv_${name} PARENT_SCOPE)
endfunction()

# The include check, run before anything is compiled.
set(kv_layered_sources "")
foreach(room ${kv_rooms})
  kv_room_folder(${room} ${CMAKE_SOURCE_DIR} folder)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h
    ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  list(APPEND kv_layered_sources ${found})
endforeach()
list(REMOVE_DUPLICATES kv_layered_sources)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layering.stamp
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layering.stamp
  DEPENDS ${kv_layered_sources} ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake
          ${CMAKE_SOURCE_DIR}/cmake/Layers.cmake
  COMMENT "Checking include directions"
  VERBATIM)
add_custom_target(kv_layering DEPENDS ${CMAKE_BINARY_DIR}/layering.stamp)

# A folder's library takes its own sources and those of its subfolders by role, the ones with no
# CMakeLists.txt of their own. A main.cpp is an executable's and stays out.
function(kv_folder_sources out)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(kept "")
  foreach(source ${sources})
    get_filename_component(dir ${source} DIRECTORY)
    while(NOT dir STREQUAL CMAKE_CURRENT_SOURCE_DIR AND NOT EXISTS ${dir}/CMakeLists.txt)
      get_filename_component(dir ${dir} DIRECTORY)
    endwhile()
    if(dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      list(APPEND kept ${source})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# kv_library(): the library of the room whose folder is the calling one; a room with no sources
# of its own (headers only) is an interface library.
function(kv_library)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^src/" "" room ${folder})
  if(NOT room IN_LIST kv_rooms)
    message(FATAL_ERROR "layering: ${folder} is no room of cmake/Layers.cmake")
  endif()
  kv_room_target(${room} target)
  kv_folder_sources(sources)
  set(uses "")
  foreach(used ${kv_uses_${room}})
    kv_room_target(${used} used_target)
    list(APPEND uses ${used_target})
  endforeach()
  foreach(arrow ${kv_upward})
    if(arrow MATCHES "^${room}>(.*)$")
      kv_room_target(${CMAKE_MATCH_1} used_target)
      list(APPEND uses ${used_target})
    endif()
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
    add_dependencies(${target} kv_layering)
    set_property(GLOBAL APPEND PROPERTY KV_LIBRARIES ${room})
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} ${scope} ${uses} Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

# kv_library_link(libs...): outside libraries of the calling folder's room.
function(kv_library_link)
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^src/" "" room ${folder})
  kv_room_target(${room} target)
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# kelvarune: every room, for the tests and tools that reach across them. After the archives are
# made, the link check reads their symbols: a library may take a definition only from the rooms
# it uses (cmake/check_links.py).
function(kv_aggregate)
  get_property(rooms GLOBAL PROPERTY KV_LIBRARIES)
  add_library(kelvarune INTERFACE)
  set(table ${CMAKE_BINARY_DIR}/link_rooms.txt)
  set(lines "")
  set(archives "")
  foreach(room ${rooms})
    kv_room_target(${room} target)
    target_link_libraries(kelvarune INTERFACE ${target})
    kv_room_closure(${room} closure)
    foreach(arrow ${kv_upward})
      if(arrow MATCHES "^${room}>(.*)$")
        list(APPEND closure ${CMAKE_MATCH_1})
      endif()
    endforeach()
    string(REPLACE ";" " " closure "${closure}")
    string(APPEND lines "${room} $<TARGET_FILE:${target}> ${closure}\n")
    list(APPEND archives ${target})
  endforeach()
  file(GENERATE OUTPUT ${table} CONTENT "${lines}")
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/links.stamp
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/check_links.py --nm ${CMAKE_NM} ${table}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/links.stamp
    DEPENDS ${archives} ${table} ${CMAKE_SOURCE_DIR}/cmake/check_links.py
    COMMENT "Checking the symbols each room takes from the others"
    VERBATIM)
  add_custom_target(kv_links ALL DEPENDS ${CMAKE_BINARY_DIR}/links.stamp)
endfunction()
