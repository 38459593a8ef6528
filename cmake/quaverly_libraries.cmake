# The game's libraries, described once for every build that includes this file: the desktop
# build (the top CMakeLists.txt, with the tests and the bench) and the browser build
# (web/CMakeLists.txt) and the fuzz build (fuzz/CMakeLists.txt). The includer sets
# QUAVERLY_ROOT, RAPIDJSON_INCLUDE_DIR, JNI_INCLUDE_DIRS and the PkgConfig::SDL2 target
# first; this file sets QUAVERLY_WARNINGS, which the includer's own targets use as well.
#   engine          the engine layer (engine/)
#   quaverly_game   the game: start-up, host bridge, language tables, menus, mode screens
#   quaverly_runner what every program that runs the game shares: start-up, options, the
#                   automation session, the player's hands and the frame clock (runner/)
#   quaverly_assets the source tree's asset folder (QUAVERLY_ASSET_DIR), for a build run
#                   in place and for the tests; the page packs its assets instead

# The game's warnings, for every target of every build (QUAVERLY_WERROR: as errors).
set(QUAVERLY_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor)
if(QUAVERLY_WERROR)
  list(APPEND QUAVERLY_WARNINGS -Werror)
endif()

add_subdirectory("${QUAVERLY_ROOT}/engine" "${CMAKE_BINARY_DIR}/engine")

add_library(quaverly_game STATIC)
target_include_directories(quaverly_game PUBLIC "${QUAVERLY_ROOT}")
target_link_libraries(quaverly_game PUBLIC engine)
target_include_directories(quaverly_game SYSTEM PRIVATE "${RAPIDJSON_INCLUDE_DIR}")
target_compile_options(quaverly_game PRIVATE ${QUAVERLY_WARNINGS})
foreach(dir app host i18n menus game)
  add_subdirectory("${QUAVERLY_ROOT}/${dir}" "${CMAKE_BINARY_DIR}/${dir}")
endforeach()

add_library(quaverly_assets INTERFACE)
if(NOT EMSCRIPTEN)
  target_compile_definitions(quaverly_assets INTERFACE QUAVERLY_ASSET_DIR="${QUAVERLY_ROOT}/assets")
endif()

add_subdirectory("${QUAVERLY_ROOT}/runner" "${CMAKE_BINARY_DIR}/runner")
