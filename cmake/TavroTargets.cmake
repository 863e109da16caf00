# How every library, program and test of the project is declared.
include(GenerateExportHeader)
include(CMakeParseArguments)

set(TAVRO_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tavro)

add_library(tavro_warnings INTERFACE)
target_compile_options(tavro_warnings INTERFACE -Wall -Wextra $<$<BOOL:${TAVRO_WERROR}>:-Werror>)

if(TAVRO_SANITIZE AND TAVRO_TSAN)
  message(FATAL_ERROR "TAVRO_SANITIZE and TAVRO_TSAN exclude each other: the runtimes cannot share a program")
endif()
if(TAVRO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TAVRO_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # Shows the sanitizer the ordering of Qt's locks and queued calls. Every target made after this
  # links it first, so that its functions come before Qt's.
  add_library(tavro_tsan_qt_sync SHARED ${PROJECT_SOURCE_DIR}/tests/support/TavTsanQtSync.cpp)
  target_link_libraries(tavro_tsan_qt_sync PRIVATE Qt5::Core Qt5::CorePrivate ${CMAKE_DL_LIBS})
  link_libraries($<BUILD_INTERFACE:tavro_tsan_qt_sync>)
endif()

# Everything is built for coverage-guided fuzzing; only the fuzz targets (tests/fuzz) link libFuzzer.
if(TAVRO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVRO_FUZZ needs clang: use the preset fuzz")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# tavro_internal_libraries(VAR LIBS...): LIBS with each library of ours replaced by its internal
# library, for the tests and the internal libraries. Decided when the build is generated, so that a
# library may be named before it is declared.
function(tavro_internal_libraries var)
  set(result)
  foreach(library ${ARGN})
    if(library MATCHES "^Tav[A-Za-z]+$")
      list(APPEND result "$<IF:$<TARGET_EXISTS:${library}Internal>,${library}Internal,${library}>")
    else()
      list(APPEND result ${library})
    endif()
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()

# tavro_add_library(NAME
#   SOURCES ...            sources and private headers, relative to the calling folder
#   PUBLIC_HEADERS ...     headers that are installed, relative to the calling folder
#   PUBLIC ... PRIVATE ... link libraries
# )
# Builds a shared library with hidden visibility and a generated export header
# "<folder>/<NAME>Export.h" that defines <NAME>_EXPORT, and installs it as Tavro::<NAME> with its
# public headers. The shared library exports only what <NAME>_EXPORT marks.
#
# Tests and fuzz targets reach the insides through <NAME>Internal, a static library of the same
# objects (compiled once, in <NAME>Objects, as for the shared library) that links the internal
# libraries of what the shared library links. A program gets one copy of a library's code:
# linking both <NAME> and <NAME>Internal, even through other libraries, stops the configuration.
# The resource bundles (*.qrc and qrc_*.cpp) register themselves when they are loaded;
# <NAME>Resources holds them apart, so that every program linked with <NAME>Internal carries them whole.
function(tavro_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_HEADERS;PUBLIC;PRIVATE" ${ARGN})
  set(sources)
  set(resources)
  foreach(source ${ARG_SOURCES})
    if(source MATCHES "\\.qrc$|(^|/)qrc_[^/]*\\.cpp$")
      list(APPEND resources ${source})
    else()
      list(APPEND sources ${source})
    endif()
  endforeach()

  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(TOUPPER ${name} upper)
  set(export_header ${PROJECT_BINARY_DIR}/include/${folder}/${name}Export.h)

  set(parts ${name}Objects)
  add_library(${name}Objects OBJECT ${sources} ${ARG_PUBLIC_HEADERS})
  if(resources)
    add_library(${name}Resources OBJECT ${resources})
    list(APPEND parts ${name}Resources)
  endif()
  foreach(part ${parts})
    # The objects are those of the shared library: its export macro marks what it exports.
    target_compile_definitions(${part} PRIVATE ${name}_EXPORTS)
    target_include_directories(${part} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/include)
    target_link_libraries(${part} PUBLIC ${ARG_PUBLIC} PRIVATE tavro_warnings ${ARG_PRIVATE})
  endforeach()

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}Objects>)
  add_library(Tavro::${name} ALIAS ${name})
  add_library(${name}Internal STATIC $<TARGET_OBJECTS:${name}Objects>)
  if(resources)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${name}Resources>)
    # On the link line of every program that links the internal library, also through others.
    target_link_libraries(${name}Internal INTERFACE $<TARGET_OBJECTS:${name}Resources>)
  endif()
  generate_export_header(${name} BASE_NAME ${upper} EXPORT_MACRO_NAME ${upper}_EXPORT
                         EXPORT_FILE_NAME ${export_header})

  foreach(library ${name} ${name}Internal)
    target_include_directories(${library} PUBLIC
      $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
      $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
      $<INSTALL_INTERFACE:${TAVRO_INSTALL_INCLUDEDIR}>)
    # Which copy of the library a program links; CMake refuses a program that would link both.
    set_property(TARGET ${library} APPEND PROPERTY COMPATIBLE_INTERFACE_STRING TAVRO_COPY_OF_${name})
  endforeach()
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  tavro_internal_libraries(public ${ARG_PUBLIC})
  tavro_internal_libraries(private ${ARG_PRIVATE})
  target_link_libraries(${name}Internal PUBLIC ${public} PRIVATE ${private})
  set_target_properties(${name} PROPERTIES INTERFACE_TAVRO_COPY_OF_${name} shared
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    EXPORT_NAME ${name})
  set_target_properties(${name}Internal PROPERTIES INTERFACE_TAVRO_COPY_OF_${name} internal)
  set_target_properties(${name} ${name}Internal PROPERTIES LINKER_LANGUAGE CXX AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

  set_property(GLOBAL APPEND PROPERTY TAVRO_LIBRARIES ${name})
  install(TARGETS ${name} EXPORT TavroTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${export_header} DESTINATION ${TAVRO_INSTALL_INCLUDEDIR}/${folder})
  foreach(header ${ARG_PUBLIC_HEADERS})
    get_filename_component(sub ${header} DIRECTORY)
    install(FILES ${header} DESTINATION ${TAVRO_INSTALL_INCLUDEDIR}/${folder}/${sub})
  endforeach()
endfunction()

# tavro_add_program(NAME SOURCES ... LIBS ...): a program in bin/, installed.
function(tavro_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tavro_warnings ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# tavro_add_test(NAME SOURCES ... LIBS ... [SOUND] [MONITORS] [LABELS ...] [TIMEOUT s] [ENVIRONMENT ...])
# LIBS name our libraries as the host does (TavMovie); the test links their insides (TavMovieInternal).
# A QtTest program that CTest runs on an X display of its own (tests/support/run-on-display), on the
# sound server that scripts/test provides. ENVIRONMENT may shape the display (TAVRO_TEST_DPI=144 ...).
# SOUND gives the test a sound server of its own; without it the test has none. MONITORS runs it
# on a server of several monitors instead (tests/support/run-on-monitors).
function(tavro_add_test name)
  cmake_parse_arguments(ARG "SOUND;MONITORS" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tavro_internal_libraries(libs ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE tavro_warnings tavro_test_support Qt5::Test ${libs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  set(flags)
  if(ARG_SOUND)
    list(APPEND flags SOUND)
  endif()
  if(ARG_MONITORS)
    list(APPEND flags MONITORS)
  endif()
  tavro_add_test_run(${name} ${name} ${flags} TIMEOUT "${ARG_TIMEOUT}" LABELS "${ARG_LABELS}"
                     ENVIRONMENT "${ARG_ENVIRONMENT}")
endfunction()

# tavro_add_test_run(NAME PROGRAM_TARGET [ARGS ...] [SOUND] [MONITORS] [MEMCHECK] [LABELS ...] [TIMEOUT s] [ENVIRONMENT ...])
# Runs a test program once more under another name: other arguments, another display or sound.
# MEMCHECK runs it under valgrind (tests/support/run-under-memcheck), which sees what the sanitizers
# cannot inside Qt; a sanitized build, which valgrind cannot run, does not get such a run.
# MONITORS runs it on a server of several monitors, with no sound server.
function(tavro_add_test_run name program)
  cmake_parse_arguments(ARG "SOUND;MONITORS;MEMCHECK" "TIMEOUT" "ARGS;LABELS;ENVIRONMENT" ${ARGN})
  set(display ${PROJECT_SOURCE_DIR}/tests/support/run-on-display)
  if(ARG_MONITORS)
    set(display ${PROJECT_SOURCE_DIR}/tests/support/run-on-monitors)
  endif()
  set(wrapper)
  if(ARG_MEMCHECK)
    if(TAVRO_SANITIZE OR TAVRO_TSAN)
      return()
    endif()
    set(wrapper ${PROJECT_SOURCE_DIR}/tests/support/run-under-memcheck)
  endif()
  add_test(NAME ${name}
           COMMAND ${display} ${wrapper} $<TARGET_FILE:${program}>
                   ${ARG_ARGS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # The sanitizers make programs slower: the thread sanitizer several times, the address and
  # undefined-behaviour ones in a build without optimisation about three times.
  if(TAVRO_TSAN)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 5")
  elseif(TAVRO_SANITIZE)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
  endif()
  set(sound 0)
  if(ARG_SOUND)
    set(sound 1)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
                       ENVIRONMENT "TAVRO_SOURCE_DIR=${PROJECT_SOURCE_DIR};TAVRO_TEST_SOUND=${sound};${ARG_ENVIRONMENT}")
endfunction()
