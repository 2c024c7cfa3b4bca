# Run by CPack's External generator with the package's files staged in CPACK_TEMPORARY_DIRECTORY:
# lists the staged files for installer.nsi, which installs exactly those and whose uninstaller
# deletes exactly those, and builds the installer with makensis.
if(NOT CPACK_MAKENSIS)
  message(FATAL_ERROR "makensis is missing (Debian package nsis): the installer cannot be built")
endif()

file(GLOB staged RELATIVE ${CPACK_TEMPORARY_DIRECTORY} ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT staged)
set(install_lines "")
set(delete_lines "")
foreach(name IN LISTS staged)
  string(APPEND install_lines "  File \"${CPACK_TEMPORARY_DIRECTORY}/${name}\"\n")
  string(APPEND delete_lines "  Delete \"$INSTDIR\\${name}\"\n")
endforeach()
set(file_list ${CPACK_TOPLEVEL_DIRECTORY}/installed_files.nsh)
file(WRITE ${file_list} "!macro InstallFiles\n${install_lines}!macroend\n!macro DeleteFiles\n${delete_lines}!macroend\n")

execute_process(
  COMMAND ${CPACK_MAKENSIS} -V2 -NOCD
          "-DFILE_LIST=${file_list}"
          "-DOUT_FILE=${CPACK_INSTALLER_FILE}"
          "-DICON=${CPACK_INSTALLER_ICON}"
          "-DVERSION=${CPACK_PACKAGE_VERSION}"
          "-DPUBLISHER=${CPACK_PACKAGE_VENDOR}"
          "-DAPP_NAME=${CPACK_INSTALLER_NAME}"
          ${CPACK_INSTALLER_SCRIPT}
  RESULT_VARIABLE result
)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "makensis failed (${result})")
endif()
message(STATUS "Installer: ${CPACK_INSTALLER_FILE}")
