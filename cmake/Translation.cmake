# Static translation at build time: kelvarune (tools/kelvarune) turns a ROM and a BIOS into the
# game module's translation units, compiled into an object library that replaces the empty game
# module wherever its objects are linked.

# kv_translation(<name> CONFIG <game.toml> BIOS <bios> [UNITS n] [DEPENDS files/targets...])
# Makes the object library kv_translation_<name> from ${CMAKE_BINARY_DIR}/translations/<name>.
function(kv_translation name)
  cmake_parse_arguments(T "" "CONFIG;BIOS;UNITS" "DEPENDS" ${ARGN})
  if(NOT T_UNITS)
    set(T_UNITS 32)
  endif()
  set(dir ${CMAKE_BINARY_DIR}/translations/${name})
  set(sources ${dir}/bios_recompiled.cpp ${dir}/native_ram_templates.cpp ${dir}/dispatch_table.cpp
    ${dir}/symbol_map.cpp)
  math(EXPR last "${T_UNITS} - 1")
  foreach(i RANGE ${last})
    string(LENGTH "${i}" digits)
    set(number ${i})
    while(digits LESS 3)
      set(number 0${number})
      math(EXPR digits "${digits} + 1")
    endwhile()
    list(APPEND sources ${dir}/recompiled_${number}.cpp)
  endforeach()
  add_custom_command(OUTPUT ${sources} ${dir}/translated_functions.h
    COMMAND kelvarune_tool --bios ${T_BIOS} --config ${T_CONFIG} --units ${T_UNITS} ${dir}
    DEPENDS kelvarune_tool ${T_CONFIG} ${T_BIOS} ${T_DEPENDS}
    COMMENT "Translating ${name}"
    VERBATIM)
  add_library(kv_translation_${name} OBJECT ${sources})
  target_include_directories(kv_translation_${name} PRIVATE ${dir} ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  # Generated code: optimised even in debug builds, which would otherwise take long to run, and
  # without debug information, which would take long to compile.
  target_compile_options(kv_translation_${name} PRIVATE -O2 -g0)
  # The code generator declares every per-instruction temporary whether or not a form reads it.
  target_compile_options(kv_translation_${name} PRIVATE -Wno-unused-variable -Wno-unused-but-set-variable
    -Wno-unused-label)
endfunction()

# kv_game_toml(<out> ROM <rom> [LISTS <file> ELF <elf>] [DEPENDS ...]): writes a game.toml naming
# the ROM and its SHA-1 at build time, for ROMs that are themselves built; LISTS adds the
# translator's lists with the ELF's symbol addresses filled in (cmake/WriteGameToml.cmake).
function(kv_game_toml out)
  cmake_parse_arguments(G "" "ROM;LISTS;ELF" "DEPENDS" ${ARGN})
  set(lists "")
  if(G_LISTS)
    set(lists -DLISTS=${G_LISTS} -DELF=${G_ELF} -DNM=${KV_ARM_NM})
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DROM=${G_ROM} -DOUT=${out} ${lists} -P ${CMAKE_SOURCE_DIR}/cmake/WriteGameToml.cmake
    DEPENDS ${G_ROM} ${G_LISTS} ${G_DEPENDS} ${CMAKE_SOURCE_DIR}/cmake/WriteGameToml.cmake
    VERBATIM)
endfunction()
