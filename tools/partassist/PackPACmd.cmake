# Packs the partition tool into PACmd.7z: cmake -DTOOL=... -DARCHIVE=... -DSTAGE=... -DSEVENZIP=...
# -DANSWERS=... [-DLEVEL=N] -P PackPACmd.cmake. ANSWERS is the file 7-Zip reads the password from.
# LEVEL is 7-Zip's compression level (default 5): a debug build packs its tool, which debug
# information makes tens of megabytes large, at level 1, which takes a fraction of the time.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/PACMDforUSB)
file(COPY ${TOOL} DESTINATION ${STAGE}/PACMDforUSB)
file(REMOVE ${ARCHIVE})
if(NOT DEFINED LEVEL)
  set(LEVEL 5)
endif()
execute_process(
  COMMAND ${SEVENZIP} a -t7z -mx=${LEVEL} -p -mhe=on -bso0 -bsp0 ${ARCHIVE} PACMDforUSB
  WORKING_DIRECTORY ${STAGE}
  INPUT_FILE ${ANSWERS}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "7-Zip could not pack ${ARCHIVE}: ${output}")
endif()
