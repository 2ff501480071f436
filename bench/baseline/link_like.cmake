# Links the trivial baseline against exactly the shared libraries GAME needs (its
# NEEDED entries), so both processes load the same libraries at start.
#   cmake -DCXX=... -DGAME=... -DSOURCE=... -DOUTPUT=... -P link_like.cmake
execute_process(COMMAND readelf -d ${GAME} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "Shared library: \\[[^]]+\\]" needed "${dynamic}")
set(libs "")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "Shared library: \\[([^]]+)\\]" "-l:\\1" lib "${entry}")
  list(APPEND libs ${lib})
endforeach()
execute_process(COMMAND ${CXX} -O2 ${SOURCE} -Wl,--no-as-needed ${libs} -o ${OUTPUT}
                COMMAND_ERROR_IS_FATAL ANY)
