# The Windows download: a zip with velmirto.exe and LEGGIMI.txt at its root
# (Explorer's "Extract all" already makes a folder named after the zip).
# Only this component goes in, not the manual page and the bin/ of the
# other install rules.
configure_file(${PROJECT_SOURCE_DIR}/windows/LEGGIMI.txt
               ${PROJECT_BINARY_DIR}/LEGGIMI.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS velmirto RUNTIME DESTINATION . COMPONENT windows)
install(FILES ${PROJECT_BINARY_DIR}/LEGGIMI.txt DESTINATION . COMPONENT windows)
set(CPACK_GENERATOR ZIP)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};${PROJECT_NAME};windows;/")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_PACKAGE_FILE_NAME velmirto-${PROJECT_VERSION}-win64)
else()
  set(CPACK_PACKAGE_FILE_NAME velmirto-${PROJECT_VERSION}-win32)
endif()
