# The Windows packages, both made by `cmake --build --preset windows --target package`: a portable
# zip (the .exe, the samples and LICENSE in one folder) and an NSIS installer, which makensis
# builds from the same staged files through CPack's External generator (installer.cmake).
set(WINDOWS_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging/windows)
set(INSTALLER_NAME "Korvalen 2009")

# The program finds its samples in its working folder: everything lies side by side.
install(TARGETS fireworks RUNTIME DESTINATION .)
install(FILES ${SAMPLE_PATHS} DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP External)
set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "The Korvalen 2009 maintainers")
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES OFF)   # stripped when linked
# The zip unpacks into one folder named after the package.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${WINDOWS_PACKAGING_DIR}/installer.cmake)
find_program(MAKENSIS_EXECUTABLE makensis)
set(CPACK_MAKENSIS ${MAKENSIS_EXECUTABLE})
set(CPACK_INSTALLER_SCRIPT ${WINDOWS_PACKAGING_DIR}/installer.nsi)
set(CPACK_INSTALLER_ICON ${ICO_FILE})
set(CPACK_INSTALLER_NAME "${INSTALLER_NAME}")
set(INSTALLER_FILE ${CMAKE_BINARY_DIR}/${WINDOWS_INSTALLER_NAME})
set(CPACK_INSTALLER_FILE ${INSTALLER_FILE})
include(CPack)
