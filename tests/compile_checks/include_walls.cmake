# The engine's folders include one another in one direction only. Each rule names
# files (a glob under the source root; "/**" takes the folder and every folder in
# it, headers and sources alike) and the include prefixes they must not use.
#   cmake -DROOT=<source root> -P include_walls.cmake
set(scene_side "engine/core/,engine/scenes/,engine/objects/,engine/packages/,engine/registry/")
set(rules
  "engine/objects/*|engine/core/,engine/scenes/,engine/packages/,engine/physics/,engine/registry/"
  "engine/routines/*|engine/objects/,engine/core/"
  "engine/tweens/*|engine/core/"
  "engine/physics/*.h|engine/core/,engine/packages/"
  "engine/core/engine.h|engine/packages/,engine/scenes/scene_loader"
  "engine/ads/ads_sdk.h|engine/core/"
  # The front end reads the frame view and its own resources, never the scene.
  "engine/render/**|${scene_side},engine/ui/,engine/audio/,engine/platform/,engine/settings/"
  "engine/audio/**|engine/core/,engine/scenes/,engine/registry/,engine/render/,engine/ui/,engine/platform/"
  "engine/platform/**|${scene_side},engine/ui/,engine/settings/,engine/physics/"
  "engine/settings/**|${scene_side},engine/render/,engine/ui/,engine/audio/,engine/platform/,engine/physics/"
  "engine/roads/**|${scene_side},engine/render/,engine/ui/,engine/audio/,engine/platform/,engine/physics/"
  "engine/ui/**|engine/scenes/,engine/platform/,engine/audio/"
  "engine/input/*|engine/core/,engine/ui/,engine/render/,engine/platform/")
set(broken "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 pattern)
  list(GET parts 1 forbidden)
  string(REPLACE "," ";" forbidden "${forbidden}")
  if(pattern MATCHES "/\\*\\*$")
    string(REGEX REPLACE "/\\*\\*$" "" folder "${pattern}")
    file(GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  else()
    file(GLOB files "${ROOT}/${pattern}")
  endif()
  foreach(f IN LISTS files)
    file(STRINGS "${f}" includes REGEX "^#include \"engine/")
    foreach(line IN LISTS includes)
      foreach(prefix IN LISTS forbidden)
        string(FIND "${line}" "\"${prefix}" at)
        if(NOT at EQUAL -1)
          file(RELATIVE_PATH rel "${ROOT}" "${f}")
          list(APPEND broken "${rel}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
# SDL stays behind its wall: its headers only in the SDL platform folder (which also
# makes the GL context), in no other engine, game or app file.
file(GLOB_RECURSE sdl_outside "${ROOT}/engine/*.h" "${ROOT}/engine/*.cpp" "${ROOT}/game/*.h"
  "${ROOT}/game/*.cpp" "${ROOT}/app/*.h" "${ROOT}/app/*.cpp")
list(FILTER sdl_outside EXCLUDE REGEX "/engine/platform/sdl/")
foreach(f IN LISTS sdl_outside)
  file(STRINGS "${f}" includes REGEX "^#include [<\"]SDL")
  foreach(line IN LISTS includes)
    file(RELATIVE_PATH rel "${ROOT}" "${f}")
    list(APPEND broken "${rel}: ${line}")
  endforeach()
endforeach()
if(broken)
  list(JOIN broken "\n  " text)
  message(FATAL_ERROR "includes against the direction of the layers:\n  ${text}")
endif()
