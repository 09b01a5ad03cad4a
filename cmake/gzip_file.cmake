# Compresses INPUT into OUTPUT with GZIP -9n (no name, no time stamp, so the
# same page always gives the same bytes).
#   cmake -DGZIP=/usr/bin/gzip -DINPUT=page.1 -DOUTPUT=page.1.gz -P gzip_file.cmake
execute_process(
  COMMAND ${GZIP} -9 -n -c ${INPUT}
  OUTPUT_FILE ${OUTPUT}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip of ${INPUT} failed: ${status}")
endif()
