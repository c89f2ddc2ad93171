# Each folder of the layout is an object library; they are linked as one archive so
# that the folders may call each other in both directions.
set_property(GLOBAL PROPERTY KV_LIBRARIES "")
set_property(GLOBAL PROPERTY KV_LINK_LIBRARIES "")

# The include directions between the rooms of src/runtime, gba and host, checked before anything
# is compiled (the table is in cmake/CheckLayering.cmake).
file(GLOB_RECURSE kv_layered_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/runtime/*.h ${CMAKE_SOURCE_DIR}/src/runtime/*.cpp ${CMAKE_SOURCE_DIR}/src/runtime/*.c
  ${CMAKE_SOURCE_DIR}/gba/*.h ${CMAKE_SOURCE_DIR}/gba/*.cpp ${CMAKE_SOURCE_DIR}/gba/*.c
  ${CMAKE_SOURCE_DIR}/host/*.h ${CMAKE_SOURCE_DIR}/host/*.cpp ${CMAKE_SOURCE_DIR}/host/*.c)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/layering.stamp
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layering.stamp
  DEPENDS ${kv_layered_sources} ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake
  COMMENT "Checking include directions"
  VERBATIM)
add_custom_target(kv_layering DEPENDS ${CMAKE_BINARY_DIR}/layering.stamp)

# A folder's library takes its own sources and those of its subfolders by role, the ones with no
# CMakeLists.txt of their own.
function(kv_folder_sources out)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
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

function(kv_library name)
  kv_folder_sources(sources)
  if(NOT sources)
    return()
  endif()
  add_library(kv_${name} OBJECT ${sources})
  target_include_directories(kv_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_link_libraries(kv_${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
  add_dependencies(kv_${name} kv_layering)
  set_property(GLOBAL APPEND PROPERTY KV_LIBRARIES kv_${name})
endfunction()

# kv_library_link(name libs...): outside libraries of one folder; the archive carries them on.
function(kv_library_link name)
  target_link_libraries(kv_${name} PUBLIC ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KV_LINK_LIBRARIES ${ARGN})
endfunction()

function(kv_aggregate)
  get_property(libs GLOBAL PROPERTY KV_LIBRARIES)
  set(objects "")
  foreach(lib ${libs})
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_library(kelvarune STATIC ${objects})
  target_include_directories(kelvarune PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  get_property(links GLOBAL PROPERTY KV_LINK_LIBRARIES)
  target_link_libraries(kelvarune PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
  # Only the link carries on: the folders that use an outside library name its headers themselves.
  target_link_libraries(kelvarune PRIVATE ${links})
endfunction()

find_package(Threads REQUIRED)
