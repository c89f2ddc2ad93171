# Each folder of the layout is an object library; they are linked as one archive so
# that the folders may call each other in both directions.
set_property(GLOBAL PROPERTY KV_LIBRARIES "")
set_property(GLOBAL PROPERTY KV_LINK_LIBRARIES "")

function(kv_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    return()
  endif()
  add_library(kv_${name} OBJECT ${sources})
  target_include_directories(kv_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_link_libraries(kv_${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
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
