# Writes OUTPUT with today's date (YYYY-MM-DD) on the first line and the build number, the count
# of commits of SOURCE_DIR's checkout (0 outside one), on the second; the file is left alone when
# it already says that.
string(TIMESTAMP date "%Y-%m-%d" UTC)
set(number 0)
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE counted RESULT_VARIABLE result
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(result EQUAL 0 AND counted MATCHES "^[0-9]+$")
    set(number ${counted})
  endif()
endif()
set(text "${date}\n${number}\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${text}")
