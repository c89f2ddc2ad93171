include(${CMAKE_CURRENT_LIST_DIR}/LayerRules.cmake)
set(kv_upward "")

# The floors of the tree, bottom first. A room is a folder named by its include prefix
# ("runtime/core" is src/runtime/core); its subfolders without a CMakeLists.txt of their own are
# its parts by role. A room may use the rooms it names and, through them, everything they use;
# it may name only rooms listed before it, so the arrows cannot form a cycle. Each room is one
# library linked with the rooms it uses, and the build checks both the includes of its files
# (CheckLayering.cmake) and the symbols its objects take from other rooms (check_links.py).
set(kv_rooms
  base
  armv4t
  armv4t/codegen
  gba
  gba/ppu
  gba/audio
  gba/cart
  gba/io
  gba/bios
  gba/bus
  runtime
  runtime/recompiler
  runtime/diagnostics
  runtime/core
  runtime/selfheal
  runtime/config
  debug
  debug/tcp
  host
  host/json
  host/audio
  host/touch
  host/menu
  host/input
  host/window
  mods
  runtime/session
  launcher
  launcher/binds
  launcher/platform
  launcher/ui
  launcher/boot
  game
  app
  tools/kelvarune)

set(kv_uses_base "")
set(kv_uses_armv4t base)
set(kv_uses_armv4t/codegen armv4t)
set(kv_uses_gba armv4t)
set(kv_uses_gba/ppu gba)
set(kv_uses_gba/audio gba)
set(kv_uses_gba/cart gba)
set(kv_uses_gba/io gba/audio gba/cart gba/ppu)
set(kv_uses_gba/bios gba)
set(kv_uses_gba/bus gba/bios gba/cart gba/io)
# The generated-code interface: the headers translated code and self-heal overlays compile with.
set(kv_uses_runtime gba)
set(kv_uses_runtime/recompiler armv4t/codegen)
set(kv_uses_runtime/diagnostics runtime)
set(kv_uses_runtime/core runtime/diagnostics gba/bus)
set(kv_uses_runtime/selfheal runtime/core runtime/recompiler)
set(kv_uses_runtime/config gba/bios gba/cart)
set(kv_uses_debug runtime/core)
set(kv_uses_debug/tcp runtime/core)
# The host root holds what its folders share: the clock, the overlay surface, dialogs, paths.
set(kv_uses_host base)
set(kv_uses_host/json base)
set(kv_uses_host/audio base)
set(kv_uses_host/touch host/json)
set(kv_uses_host/menu base)
set(kv_uses_host/input host host/menu host/touch)
set(kv_uses_host/window host/audio host/input)
set(kv_uses_mods gba/ppu host)
set(kv_uses_runtime/session runtime/config runtime/selfheal debug debug/tcp host/window mods)
# The launcher core: settings, records, the model and its tools; it reaches mods only through
# the provider table's header. Its platform layer (window, images, input, pickers, script
# driver) and its binding stores (the key and pad files each system reads) stand on it.
set(kv_uses_launcher runtime/config mods)
set(kv_uses_launcher/binds launcher host)
set(kv_uses_launcher/platform launcher host)
# The launcher's screens, drawn with Dear ImGui on the platform layer's window.
set(kv_uses_launcher/ui launcher/platform launcher/binds host/menu)
# The step before the session and the launcher's run window, over the screens and bind stores.
set(kv_uses_launcher/boot launcher/ui)
set(kv_uses_game runtime/core mods)
set(kv_uses_app runtime/session launcher/boot game)
set(kv_uses_tools/kelvarune runtime/recompiler runtime/config)

# An arrow that has to point up is listed here with the reason it stays:
# kv_upward(<room> <room above> "<reason>"). None does.
