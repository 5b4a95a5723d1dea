# What `cmake --install` puts into a prefix: libzevoran.so (with its version links), the public
# headers in include/zevoran/, the CMake package (target zevoran::zevoran) and zevoran.pc. The
# library carries its own dependencies, so a consumer needs nothing else. libzevoran_testing.so is
# never installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers an app includes. The build tree gets copies in a folder of their own, so that a
# project adding the kit with add_subdirectory sees these and none of the engine's own headers.
set(zev_public_headers "${PROJECT_SOURCE_DIR}/engine/include/zevoran_facedet_interface.h")
if(TARGET zevoran_sdk)
  list(APPEND zev_public_headers "${PROJECT_SOURCE_DIR}/sdk/zevoran_sdk_settings.h")
endif()
set(zev_public_include "${PROJECT_BINARY_DIR}/include/zevoran")
foreach(header IN LISTS zev_public_headers)
  get_filename_component(header_name "${header}" NAME)
  configure_file("${header}" "${zev_public_include}/${header_name}" COPYONLY)
endforeach()
foreach(kit zevoran zevoran_testing)
  if(TARGET ${kit})
    target_include_directories(${kit} INTERFACE "$<BUILD_INTERFACE:${zev_public_include}>"
                               "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/zevoran>")
  endif()
endforeach()

install(TARGETS zevoran EXPORT zevoranTargets LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(FILES ${zev_public_headers} DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/zevoran")

set(zev_package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/zevoran")
install(EXPORT zevoranTargets NAMESPACE zevoran:: DESTINATION "${zev_package_dir}")
configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/zevoranConfig.cmake.in"
                              "${PROJECT_BINARY_DIR}/zevoranConfig.cmake" INSTALL_DESTINATION "${zev_package_dir}")
write_basic_package_version_file("${PROJECT_BINARY_DIR}/zevoranConfigVersion.cmake"
                                 COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/zevoranConfig.cmake" "${PROJECT_BINARY_DIR}/zevoranConfigVersion.cmake"
        DESTINATION "${zev_package_dir}")

# zevoran.pc names the prefix the kit is installed under, which `cmake --install --prefix` may
# change after configuring: it is written when installing.
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/write_zevoran_pc.cmake" @ONLY CONTENT [[
set(ZEV_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(ZEV_PC_LIBDIR "@CMAKE_INSTALL_LIBDIR@")
set(ZEV_PC_INCLUDEDIR "@CMAKE_INSTALL_INCLUDEDIR@")
foreach(dir ZEV_PC_LIBDIR ZEV_PC_INCLUDEDIR)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "\${prefix}/${${dir}}")
  endif()
endforeach()
set(PROJECT_VERSION "@PROJECT_VERSION@")
configure_file("@PROJECT_SOURCE_DIR@/cmake/zevoran.pc.in" "@PROJECT_BINARY_DIR@/zevoran.pc" @ONLY)
]])
install(SCRIPT "${PROJECT_BINARY_DIR}/write_zevoran_pc.cmake")
install(FILES "${PROJECT_BINARY_DIR}/zevoran.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
