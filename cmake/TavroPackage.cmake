# find_package(Tavro) for other projects: every library as Tavro::<name>, and as a component.
include(CMakePackageConfigHelpers)

set(TAVRO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tavro)
install(EXPORT TavroTargets NAMESPACE Tavro:: DESTINATION ${TAVRO_CMAKE_DIR})
get_property(TAVRO_COMPONENTS GLOBAL PROPERTY TAVRO_LIBRARIES)
list(SORT TAVRO_COMPONENTS)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TavroConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/TavroConfig.cmake
                              INSTALL_DESTINATION ${TAVRO_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TavroConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TavroConfig.cmake ${PROJECT_BINARY_DIR}/TavroConfigVersion.cmake
        DESTINATION ${TAVRO_CMAKE_DIR})
