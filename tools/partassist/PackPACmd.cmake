# Packs the partition tool into PACmd.7z: cmake -DTOOL=... -DARCHIVE=... -DSTAGE=... -DSEVENZIP=...
# -DANSWERS=... -P PackPACmd.cmake. ANSWERS is the file 7-Zip reads the password from.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/PACMDforUSB)
file(COPY ${TOOL} DESTINATION ${STAGE}/PACMDforUSB)
file(REMOVE ${ARCHIVE})
execute_process(
  COMMAND ${SEVENZIP} a -t7z -p -mhe=on -bso0 -bsp0 ${ARCHIVE} PACMDforUSB
  WORKING_DIRECTORY ${STAGE}
  INPUT_FILE ${ANSWERS}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "7-Zip could not pack ${ARCHIVE}: ${output}")
endif()
