# Builds the payload archive: the messenger's folder (the stand-in messenger
# as "zintra.exe" plus the files in content/) packed by 7z with LZMA only,
# filters off, solid blocks of 16 MB with a 4 MB dictionary (so that several
# blocks decode at once in little memory) and packed headers.
#   cmake -DMESSENGER=<exe> -DCONTENT=<folder> -DSTAGING=<folder> -DOUTPUT=<archive> -P make_payload.cmake
file(REMOVE_RECURSE ${STAGING})
file(MAKE_DIRECTORY ${STAGING})
file(COPY ${CONTENT}/ DESTINATION ${STAGING})
file(COPY_FILE ${MESSENGER} ${STAGING}/zintra.exe)
file(REMOVE ${OUTPUT})
execute_process(
  COMMAND 7z a -t7z -bd -y -m0=LZMA:d=4m -mf=off -ms=16m -mhc=on ${OUTPUT} .
  WORKING_DIRECTORY ${STAGING}
  OUTPUT_QUIET
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "7z failed to build the payload (${result})")
endif()
