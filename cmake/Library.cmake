# Each folder of the layout is an object library; they are linked as one archive so
# that the folders may call each other in both directions.
set_property(GLOBAL PROPERTY KV_LIBRARIES "")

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

function(kv_aggregate)
  get_property(libs GLOBAL PROPERTY KV_LIBRARIES)
  set(objects "")
  foreach(lib ${libs})
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  add_library(kelvarune STATIC ${objects})
  target_include_directories(kelvarune PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_link_libraries(kelvarune PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

find_package(Threads REQUIRED)
