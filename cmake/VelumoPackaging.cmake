# The shipping folder: the three plug-ins, Vexel3D beside them and the documentation folder, as
# `cmake --install` lays it out and as the CPack zip carries it.
# The builds without test seams, from the shipping folder of the build. Each kind of file names its
# component: the DLL (RUNTIME) travels with the plug-ins, the linker's import library does not.
install(TARGETS VelumoTheatreShipped VelumoTableauShipped VelumoDrapeShipped
        LIBRARY DESTINATION . COMPONENT plugins RUNTIME DESTINATION . COMPONENT plugins)
install(TARGETS Vexel3DShipped RUNTIME DESTINATION . COMPONENT plugins
        LIBRARY DESTINATION . COMPONENT plugins ARCHIVE DESTINATION lib COMPONENT development)
install(DIRECTORY ${VELUMO_DOC_DIR} DESTINATION . COMPONENT plugins)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Velumo)
set(CPACK_PACKAGE_VENDOR Velumo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_SYSTEM_NAME win64)
elseif(WIN32)
  set(CPACK_SYSTEM_NAME win32)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)

# The package for Windows users, made by the 64-bit build: the 32-bit build's shipping folder as
# Win32/ and this build's as x64/, in one zip (cmake/PackageWindows.cmake).
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_custom_target(windows_package
    COMMAND ${CMAKE_COMMAND} -DWIN32_BUILD=${VELUMO_WIN32_BUILD} -DWIN64_BUILD=${CMAKE_BINARY_DIR}
            -DOUT=${CMAKE_BINARY_DIR}/Velumo-${PROJECT_VERSION}-windows.zip
            -P ${PROJECT_SOURCE_DIR}/cmake/PackageWindows.cmake
    COMMENT "Packaging the 32-bit and the 64-bit plug-ins" VERBATIM)
endif()
