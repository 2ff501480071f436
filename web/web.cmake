# The browser build: the same layers as the desktop, with the web variants of the
# platform folders, linked against the wasm libraries scripts/web/libs.sh caches
# (RELAYHAUL_WEB_PREFIX). Output: relayhaul.js, .wasm and .data in the build folder.
if(NOT RELAYHAUL_WEB_PREFIX)
  message(FATAL_ERROR "RELAYHAUL_WEB_PREFIX is not set: build with scripts/web/build.sh")
endif()
set(P ${RELAYHAUL_WEB_PREFIX})
set(S ${CMAKE_CURRENT_SOURCE_DIR})

# Header-only libraries from the machine's -dev packages, seen through a folder of
# their own so no host header (glibc's) is ever on the path.
set(hdr ${CMAKE_CURRENT_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${hdr})
foreach(lib nlohmann tweeny)
  if(NOT EXISTS ${hdr}/${lib})
    file(CREATE_LINK /usr/include/${lib} ${hdr}/${lib} SYMBOLIC)
  endif()
endforeach()

# The toolchain's missing C++20 parts first, then the libraries.
include_directories(BEFORE SYSTEM ${S}/compat/web)
include_directories(SYSTEM ${P}/include ${P}/include/SDL2 ${P}/include/bullet ${hdr})
add_compile_options(-fexceptions)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
# This compiler takes a routine that starts itself again (a coroutine's loop) for
# endless recursion.
list(APPEND RELAYHAUL_WARNINGS -Wno-infinite-recursion)
add_link_options(-fexceptions)

relayhaul_layer(relayhaul_engine engine
  EXCLUDE engine/render/gl engine/platform/sdl engine/platform/web)
target_compile_definitions(relayhaul_engine PRIVATE RELAYHAUL_SOURCE_SCENES="/scenes")
relayhaul_layer(relayhaul_render_gl engine/render/gl)
relayhaul_layer(relayhaul_platform_sdl engine/platform/sdl)
relayhaul_layer(relayhaul_platform_web engine/platform/web)
relayhaul_layer(relayhaul_game game)
relayhaul_layer(relayhaul_app app/controls app/session app/window app/autoplay app/map)
target_compile_definitions(relayhaul_app PRIVATE RELAYHAUL_VERSION="${PROJECT_VERSION}"
  RELAYHAUL_SOURCE_SCENES="/scenes" RELAYHAUL_INSTALL_SCENES="/scenes")

add_executable(relayhaul ${S}/app/web/web_main.cpp ${S}/app/web/web_loop.cpp)
target_include_directories(relayhaul PRIVATE ${S})
target_compile_options(relayhaul PRIVATE ${RELAYHAUL_WARNINGS})
target_compile_definitions(relayhaul PRIVATE RELAYHAUL_VERSION="${PROJECT_VERSION}")
set_target_properties(relayhaul PROPERTIES SUFFIX ".js")

set(web_js ${S}/engine/platform/web/web_platform.js)
set(web_pre ${S}/engine/platform/web/web_pre.js)
set(fonts /usr/share/fonts/truetype/dejavu)
target_link_libraries(relayhaul PRIVATE
  -Wl,--start-group
  relayhaul_app relayhaul_game relayhaul_render_gl relayhaul_platform_sdl
  relayhaul_platform_web relayhaul_engine
  -Wl,--end-group
  ${P}/lib/libSDL2_ttf.a ${P}/lib/libfreetype.a ${P}/lib/libSDL2.a
  ${P}/lib/libBulletDynamics.a ${P}/lib/libBulletCollision.a ${P}/lib/libLinearMath.a
  ${P}/lib/libsqlite3.a ${P}/lib/libz.a)
target_link_options(relayhaul PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sENVIRONMENT=web -sEXIT_RUNTIME=0
  -lidbfs.js
  # Our own SDL (not the toolchain's port) needs two parts of the runtime kept; their
  # names start with '$', which no build tool passes on intact: read from a file.
  "SHELL:-s DEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${S}/engine/platform/web/runtime_kept.json"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=[\"FS\",\"ccall\",\"UTF8ToString\",\"addRunDependency\",\"removeRunDependency\"]"
  "SHELL:-s EXPORTED_FUNCTIONS=[\"_main\",\"_relayhaul_web_command\",\"_malloc\",\"_free\",\"_htons\",\"_ntohs\"]"
  "SHELL:--js-library ${web_js}" "SHELL:--pre-js ${web_pre}"
  "SHELL:--preload-file ${S}/scenes@/scenes"
  "SHELL:--preload-file ${fonts}/DejaVuSans.ttf@${fonts}/DejaVuSans.ttf"
  "SHELL:--preload-file ${fonts}/DejaVuSans-Bold.ttf@${fonts}/DejaVuSans-Bold.ttf")
set_property(TARGET relayhaul APPEND PROPERTY LINK_DEPENDS ${web_js} ${web_pre})
