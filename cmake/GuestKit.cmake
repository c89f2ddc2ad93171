# Builds small GBA programs from the project's own sources for the end-to-end tests.
find_program(KV_ARM_GCC arm-none-eabi-gcc REQUIRED)
find_program(KV_ARM_OBJCOPY arm-none-eabi-objcopy REQUIRED)
find_program(KV_ARM_NM arm-none-eabi-nm REQUIRED)

set(KV_GUEST_DIR ${CMAKE_BINARY_DIR}/guest)
set(KV_GUEST_KIT ${CMAKE_SOURCE_DIR}/tests/guest/kit)
set(KV_GUEST_CFLAGS -mcpu=arm7tdmi -mthumb-interwork -O2 -ffreestanding -fno-common
    -ffunction-sections -Wall -Wextra -I${KV_GUEST_KIT})
add_executable(gbafix ${KV_GUEST_KIT}/gbafix.cpp)
add_custom_target(kv_guest_programs)

# kv_guest_program(name SOURCES a.c b.thumb.c c.s [CFLAGS ...])
# Sources named *.thumb.c are compiled as Thumb, other C sources as ARM.
function(kv_guest_program name)
  cmake_parse_arguments(G "" "" "SOURCES;CFLAGS" ${ARGN})
  set(objects "")
  foreach(src ${KV_GUEST_KIT}/crt0.s ${G_SOURCES})
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(base ${src} NAME)
    set(obj ${KV_GUEST_DIR}/${name}.obj/${base}.o)
    set(mode -marm)
    if(base MATCHES "\\.thumb\\.c$")
      set(mode -mthumb)
    endif()
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_GUEST_DIR}/${name}.obj
      COMMAND ${KV_ARM_GCC} ${KV_GUEST_CFLAGS} ${mode} ${G_CFLAGS} -c ${abs} -o ${obj}
      DEPENDS ${abs} ${KV_GUEST_KIT}/kvguest.h ${KV_GUEST_KIT}/timer_irq.inc ${KV_GUEST_KIT}/first_vblank.inc ${KV_GUEST_KIT}/copy_words.inc
      VERBATIM)
    list(APPEND objects ${obj})
  endforeach()
  set(elf ${KV_GUEST_DIR}/${name}.elf)
  set(image ${KV_GUEST_DIR}/${name}.gba)
  add_custom_command(OUTPUT ${image}
    COMMAND ${KV_ARM_GCC} -mcpu=arm7tdmi -nostartfiles -Wl,--gc-sections -T ${KV_GUEST_KIT}/gba.ld
            ${objects} -lgcc -o ${elf}
    COMMAND ${KV_ARM_OBJCOPY} -O binary ${elf} ${image}
    COMMAND gbafix ${image} ${name}
    DEPENDS ${objects} ${KV_GUEST_KIT}/gba.ld gbafix
    VERBATIM)
  add_custom_target(guest_${name} DEPENDS ${image})
  add_dependencies(kv_guest_programs guest_${name})
endfunction()
