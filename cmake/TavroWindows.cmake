# The Windows part of the tree: MinGW builds it in a build folder of its own (build/<preset>/windows)
# as a step of the ordinary build, and its test programs run under Wine.
include(ExternalProject)

find_program(TAVRO_MINGW_CXX x86_64-w64-mingw32-g++-posix REQUIRED)
find_program(TAVRO_WINE NAMES wine64 wine HINTS /usr/lib/wine REQUIRED)

set(TAVRO_CONTEXT_MENU_DLL ${PROJECT_BINARY_DIR}/bin/TavroContextMenuExt.dll)
set(TAVRO_WINDOWS_BINARY_DIR ${PROJECT_BINARY_DIR}/windows)

ExternalProject_Add(tavro_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/windows
  BINARY_DIR ${TAVRO_WINDOWS_BINARY_DIR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DTAVRO_SOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DTAVRO_OUTPUT_DIR=${PROJECT_BINARY_DIR}/bin
    -DTAVRO_WERROR=${TAVRO_WERROR}
    -DTAVRO_BUILD_TESTS=${TAVRO_BUILD_TESTS}
  CONFIGURE_HANDLED_BY_BUILD ON
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${TAVRO_CONTEXT_MENU_DLL})

# Windows keeps a library beside the programs that use it, so an install for Windows puts it into
# bin/. An install for this system holds no Windows file: the DLL stays in the build folder.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  install(FILES ${TAVRO_CONTEXT_MENU_DLL} DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# tavro_add_wine_test(NAME PROGRAM [ARGS ...] [PATHS NAME=path ...] [TIMEOUT s] [RESOURCE_LOCK ...])
# Runs a program of the Windows build (path relative to it) under Wine, in the prefix that the test
# wine_prefix makes once for each run (tests/CMakeLists.txt). PATHS are handed to the program as environment variables
# holding the Windows form of a path of this machine.
function(tavro_add_wine_test name program)
  cmake_parse_arguments(ARG "" "TIMEOUT" "ARGS;PATHS;RESOURCE_LOCK" ${ARGN})
  set(path_options)
  foreach(path ${ARG_PATHS})
    list(APPEND path_options --path ${path})
  endforeach()
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/support/run-under-wine ${path_options}
                   ${TAVRO_WINDOWS_BINARY_DIR}/${program} ${ARG_ARGS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} FIXTURES_REQUIRED wine LABELS windows
                       ENVIRONMENT "TAVRO_WINE=${TAVRO_WINE};TAVRO_WINE_PREFIX=${PROJECT_BINARY_DIR}/wine-prefix")
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
endfunction()
