# The shipping folder: the three plug-ins, Vexel3D beside them and the documentation folder, as
# `cmake --install` lays it out and as the CPack zip carries it.
# The builds without test seams, from the shipping folder of the build.
install(TARGETS VelumoTheatreShipped VelumoTableauShipped VelumoDrapeShipped
        LIBRARY DESTINATION . RUNTIME DESTINATION . COMPONENT plugins)
install(TARGETS Vexel3DShipped RUNTIME DESTINATION . LIBRARY DESTINATION . COMPONENT plugins)
install(DIRECTORY ${VELUMO_DOC_DIR} DESTINATION . COMPONENT plugins)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Velumo)
set(CPACK_PACKAGE_VENDOR Velumo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_SYSTEM_NAME win32)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
include(CPack)
