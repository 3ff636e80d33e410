# zintra_library(NAME DIR <dirs...> | SOURCES <files...> [EXCLUDE files...] [DEPS targets...])
# One static library per source folder (or per group of folders, as the stand-in's
# areas): every .cpp directly in one of the <dirs> belongs to it. A folder that
# holds two libraries names the files of each (SOURCES, sources and headers).
# scripts/check-layers reads these calls.
function(zintra_library name)
  cmake_parse_arguments(ARG "" "" "DIR;SOURCES;EXCLUDE;DEPS" ${ARGN})
  set(sources)
  set(headers)
  foreach(file IN LISTS ARG_SOURCES)
    if(file MATCHES "\\.h$")
      list(APPEND headers ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    else()
      list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endif()
  endforeach()
  foreach(dir IN LISTS ARG_DIR)
    file(GLOB dir_sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.S")
    file(GLOB dir_headers CONFIGURE_DEPENDS "${dir}/*.h")
    list(APPEND sources ${dir_sources})
    list(APPEND headers ${dir_headers})
  endforeach()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zintra_test(NAME SOURCES files... [LIBS targets...] [LABELS labels...] [OWN_MAIN])
# A GoogleTest executable, each of its tests registered with CTest, on Qt's
# offscreen platform. The test executables live in <build>/bin, which is how
# zintra_test::build_dir() finds the build folder. Without
# OWN_MAIN it links GoogleTest's main; a test that needs a QCoreApplication
# brings its own.
function(zintra_test name)
  cmake_parse_arguments(ARG "OWN_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_environment.cpp)
  target_link_libraries(${name} PRIVATE zintra_test_support ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_OWN_MAIN)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  # The CTest names are GoogleTest's own: without NO_PRETTY_VALUES CMake
  # would append the printed parameter (bytes of the case, pointers too).
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
