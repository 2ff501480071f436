# The engine's folders (and the app's controls) include one another in one direction
# only. Each rule names files (a glob under the source root; "/**" takes the folder and
# every folder in it, headers and sources alike) and the include prefixes they must
# not use.
#   cmake -DROOT=<source root> -P include_walls.cmake
set(scene_side "engine/core/,engine/scenes/,engine/objects/,engine/packages/,engine/registry/")
# The bottom of the house (log, math, files, time, ground) uses nothing above it.
set(above_base "${scene_side},engine/physics/,engine/render/,engine/ui/,engine/audio/,engine/platform/,engine/settings/,engine/roads/,engine/store/,engine/tweens/,engine/routines/,engine/input/,engine/ads/")
set(rules
  "engine/log/**|${above_base}"
  "engine/math/**|${above_base}"
  "engine/files/**|${above_base}"
  "engine/time/**|${above_base}"
  # The scene's heightfield, read by physics and render alike: below both.
  "engine/ground/**|${above_base}"
  "engine/store/**|${scene_side},engine/physics/,engine/render/,engine/ui/,engine/audio/,engine/platform/"
  # Physics and scenes reach the engine through what they declare (engine_seam.h,
  # SceneHost), never through its core.
  "engine/physics/**|engine/core/,engine/packages/,engine/scenes/,engine/render/,engine/ui/,engine/audio/"
  "engine/scenes/**|engine/core/,engine/packages/,engine/render/,engine/ui/,engine/audio/,engine/platform/"
  "engine/objects/*|engine/core/,engine/scenes/,engine/packages/,engine/physics/,engine/registry/"
  "engine/routines/*|engine/objects/,engine/core/"
  "engine/tweens/*|engine/core/"
  "engine/core/engine.h|engine/packages/,engine/scenes/scene_loader"
  "engine/ads/ads_sdk.h|engine/core/"
  # The front end reads the frame view and its own resources, never the scene.
  "engine/render/**|${scene_side},engine/physics/,engine/ui/,engine/audio/,engine/platform/,engine/settings/"
  "engine/audio/**|engine/core/,engine/scenes/,engine/registry/,engine/render/,engine/ui/,engine/platform/"
  "engine/platform/**|${scene_side},engine/ui/,engine/settings/,engine/physics/"
  "engine/settings/**|${scene_side},engine/render/,engine/ui/,engine/audio/,engine/platform/,engine/physics/"
  "engine/roads/**|${scene_side},engine/render/,engine/ui/,engine/audio/,engine/platform/,engine/physics/"
  "engine/ui/**|engine/core/,engine/scenes/,engine/platform/sdl/,engine/platform/web/,engine/audio/"
  "engine/input/*|engine/core/,engine/ui/,engine/render/,engine/platform/"
  # The controls sit below both loops that feed them: the window's and a replay's.
  "app/controls/**|app/session/,app/window/,app/web/,app/autoplay/,app/map/")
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
    file(STRINGS "${f}" includes REGEX "^#include \"(engine|app)/")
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
# Crossings still to take down, each by name: any other crossing fails, and so does
# a line here whose crossing has gone (take it off).
set(pending)
foreach(known IN LISTS pending)
  list(FIND broken "${known}" at)
  if(at EQUAL -1)
    list(APPEND broken "no longer crossed, take it off the pending list: ${known}")
  else()
    list(REMOVE_ITEM broken "${known}")
  endif()
endforeach()
if(broken)
  list(JOIN broken "\n  " text)
  message(FATAL_ERROR "includes against the direction of the layers:\n  ${text}")
endif()
