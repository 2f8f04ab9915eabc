# cmake -DSCDOC=... -DGZIP=... -DSOURCE=NAME.1.scd -DPAGE=OUT/NAME.1 -P ManPage.cmake
# Converts one scdoc source to a manual page, and compresses a copy of it
# (PAGE.gz, without a name or time stamp inside, so builds are repeatable).
get_filename_component(folder ${PAGE} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
execute_process(COMMAND ${SCDOC} INPUT_FILE ${SOURCE} OUTPUT_FILE ${PAGE}.part RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${PAGE}.part)
  message(FATAL_ERROR "scdoc failed on ${SOURCE}")
endif()
file(RENAME ${PAGE}.part ${PAGE})
execute_process(COMMAND ${GZIP} -9 -n -c INPUT_FILE ${PAGE} OUTPUT_FILE ${PAGE}.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${PAGE}")
endif()
