# Installation in Debian's layout for games (cmake --install into any prefix), and the Debian
# package built from it by CPack (the `package` target).
# The AppStream component id. It wants reverse-DNS form; the project has no domain of its own yet,
# so it sits under the reserved .example domain until it has one.
set(APP_ID example.korvalen2009.Korvalen2009)

set(GAMES_DIR games)
set(PROGRAM_DIR lib/games/${PACKAGE_NAME})
set(DATA_DIR share/games/${PACKAGE_NAME})
set(DOC_DIR share/doc/${PACKAGE_NAME})
set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(STAGED_DIR ${CMAKE_BINARY_DIR}/packaging)

# The launcher finds the program and the samples relative to its own folder.
file(RELATIVE_PATH LAUNCHER_TO_DATA /${GAMES_DIR} /${DATA_DIR})
file(RELATIVE_PATH LAUNCHER_TO_PROGRAM /${GAMES_DIR} /${PROGRAM_DIR}/fireworks)
configure_file(${PACKAGING_DIR}/launcher.sh.in ${STAGED_DIR}/${PACKAGE_NAME} @ONLY)
configure_file(${PACKAGING_DIR}/metainfo.xml.in ${STAGED_DIR}/${APP_ID}.metainfo.xml @ONLY)

# The copyright file carries the licence text of LICENSE, indented as the Debian format wants.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE LICENSE_TEXT)
string(FIND "${LICENSE_TEXT}" "Permission is hereby granted" LICENSE_BODY_START)
string(SUBSTRING "${LICENSE_TEXT}" ${LICENSE_BODY_START} -1 LICENSE_BODY)
string(STRIP "${LICENSE_BODY}" LICENSE_BODY)
string(REPLACE "\n\n" "\n.\n" LICENSE_BODY "${LICENSE_BODY}")
string(REPLACE "\n" "\n " LICENSE_BODY " ${LICENSE_BODY}")
configure_file(${PACKAGING_DIR}/copyright.in ${STAGED_DIR}/copyright @ONLY)

set(CPACK_PACKAGE_CONTACT "the Korvalen 2009 maintainers <maintainers@users.noreply.c-seed-6555452f.example>")
configure_file(${PACKAGING_DIR}/changelog.in ${STAGED_DIR}/changelog @ONLY)

install(TARGETS fireworks RUNTIME DESTINATION ${PROGRAM_DIR})
install(PROGRAMS ${STAGED_DIR}/${PACKAGE_NAME} DESTINATION ${GAMES_DIR})
install(FILES ${SAMPLE_PATHS} DESTINATION ${DATA_DIR})
foreach(size ${ICON_SIZES})
  install(FILES ${ICON_DIR}/icon-${size}.png DESTINATION share/icons/hicolor/${size}x${size}/apps
          RENAME ${PACKAGE_NAME}.png)
endforeach()
install(FILES ${STAGED_DIR}/${APP_ID}.metainfo.xml DESTINATION share/metainfo)
install(FILES ${STAGED_DIR}/copyright DESTINATION ${DOC_DIR})

# The desktop entry and the man page name installed paths, which are known only when installing:
# `cmake --install --prefix` and CPack choose the prefix then. Debian wants both documents gzipped.
install(CODE "
  set(PACKAGE_NAME ${PACKAGE_NAME})
  set(PACKAGE_VERSION ${PACKAGE_VERSION})
  get_filename_component(prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
  set(LAUNCHER_PATH \"\${prefix}/${GAMES_DIR}/${PACKAGE_NAME}\")
  set(PROGRAM_PATH \"\${prefix}/${PROGRAM_DIR}/fireworks\")
  set(DATA_DIR \"\${prefix}/${DATA_DIR}\")
  configure_file(${PACKAGING_DIR}/desktop.in ${STAGED_DIR}/${PACKAGE_NAME}.desktop @ONLY)
  configure_file(${PACKAGING_DIR}/${PACKAGE_NAME}.6.in ${STAGED_DIR}/${PACKAGE_NAME}.6 @ONLY)
  foreach(page ${PACKAGE_NAME}.6 changelog)
    file(REMOVE ${STAGED_DIR}/\${page}.gz)
    execute_process(COMMAND gzip -9nk ${STAGED_DIR}/\${page} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
")
install(FILES ${STAGED_DIR}/${PACKAGE_NAME}.desktop DESTINATION share/applications)
install(FILES ${STAGED_DIR}/${PACKAGE_NAME}.6.gz DESTINATION share/man/man6)
install(FILES ${STAGED_DIR}/changelog.gz DESTINATION ${DOC_DIR})

# The Debian package: one .deb in the build folder, its dependencies computed by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "New Year's Eve fireworks show")
set(CPACK_PACKAGE_DESCRIPTION "A full-screen fireworks show for the turn of the year: a title over a
band of fire, then round bursts, upward cones and rings of shells, a rising
greeting banner, glowing trails and a sound for every launch. Esc ends it with
a closing screen.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Debian's name for the package file; the end-to-end test of the package finds it by this name.
find_program(DPKG_EXECUTABLE dpkg)
if(DPKG_EXECUTABLE)
  execute_process(COMMAND ${DPKG_EXECUTABLE} --print-architecture OUTPUT_VARIABLE DEB_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_FILE_NAME ${PACKAGE_NAME}_${PACKAGE_VERSION}_${DEB_ARCHITECTURE}.deb)
  set(PACKAGE_FILE ${CMAKE_BINARY_DIR}/${CPACK_DEBIAN_FILE_NAME})
else()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
