# Builds the .deb from what the build made into a folder of its own, replacing any earlier package.
# Called with -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DOUT=<folder>.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${OUT}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed (${result}):\n${output}")
endif()
