# The engine's folders include one another in one direction only. Each rule names
# files (a glob under the source root) and the include prefixes they must not use.
#   cmake -DROOT=<source root> -P include_walls.cmake
set(rules
  "engine/objects/*|engine/core/,engine/scenes/,engine/packages/,engine/physics/,engine/registry/"
  "engine/routines/*|engine/objects/,engine/core/"
  "engine/tweens/*|engine/core/"
  "engine/physics/*.h|engine/core/,engine/packages/"
  "engine/core/engine.h|engine/packages/,engine/scenes/"
  "engine/ads/ads_sdk.h|engine/core/"
  "engine/input/*|engine/core/,engine/ui/,engine/render/,engine/platform/")
set(broken "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 pattern)
  list(GET parts 1 forbidden)
  string(REPLACE "," ";" forbidden "${forbidden}")
  file(GLOB files "${ROOT}/${pattern}")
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
