# Configures the project without one of the installer's bundled fonts and
# expects the configure to stop with a message that names scripts/setup.
#   cmake -DSOURCE=<project> -DWORK=<scratch folder> -P configure_without_fonts.cmake
# Each case: the setting that names the font's folder, then the font.
foreach(case "ZINTRA_SOURCE_SANS_DIR SourceSansPro-Regular.ttf" "ZINTRA_INTER_DIR Inter-Regular.otf")
  separate_arguments(case)
  list(GET case 0 setting)
  list(GET case 1 font)
  file(REMOVE_RECURSE ${WORK})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -D${setting}=${WORK}/no-fonts
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(REMOVE_RECURSE ${WORK})
  if(result EQUAL 0)
    message(FATAL_ERROR "configured without ${font} (${setting} pointing nowhere)")
  endif()
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")  # CMake wraps its messages
  if(NOT flat MATCHES "${font} is missing: run scripts/setup")
    message(FATAL_ERROR "the configure without ${font} failed without naming scripts/setup:\n${output}")
  endif()
endforeach()
