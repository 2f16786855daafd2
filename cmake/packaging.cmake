# What an install holds beside the program, and the Debian package that CPack
# makes of it (cpack -G DEB, or the package preset).

# A Windows build makes a zip instead.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/packaging-windows.cmake)
  return()
endif()

# The man page goes in compressed, as Debian has it; gzip -n keeps no name or
# time inside, so the same source gives the same bytes.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
function(qtally_gzip source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${source} > ${output}
    DEPENDS ${source})
endfunction()
qtally_gzip(${PROJECT_SOURCE_DIR}/docs/qtally.1 ${PROJECT_BINARY_DIR}/qtally.1.gz)
qtally_gzip(${PROJECT_SOURCE_DIR}/packaging/debian/changelog
            ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
qtally_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_target(qtally_compressed_docs ALL
                  DEPENDS ${PROJECT_BINARY_DIR}/qtally.1.gz ${PROJECT_BINARY_DIR}/changelog.Debian.gz
                          ${PROJECT_BINARY_DIR}/changelog.gz)

install(TARGETS qtally RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/qtally.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE docs/file_formats.md docs/callers_log.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/board/qtally.cfg DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The changelog: CHANGELOG.md in a plain cmake --install (a component that
# the package leaves out); the package has it as Debian names an upstream
# changelog, changelog.gz.
install(FILES CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT changelog)

# The package's own files: its copyright notice and changelogs. A plain
# cmake --install leaves them out (the component is not installed by
# default); the package takes them and the default component into one .deb.
install(FILES packaging/debian/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
              ${PROJECT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME qtally)
set(CPACK_PACKAGE_VENDOR "qtally developers")
set(CPACK_PACKAGE_CONTACT "qtally developers <developers@users.noreply.c-seed-573c37d6.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Today's Downloads bulletins for a bulletin-board system")
set(CPACK_PACKAGE_DESCRIPTION
    "qtally scans a bulletin-board system's callers log for the files downloaded
today, counts and ranks them, and writes the board's Today's Downloads
bulletins: a box-drawn code page 437 one and an ANSI colour one. It is run
unattended from the board's timed event and draws a status screen while it
runs.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# CPack takes the build machine's architecture; a cross-build names the
# target's in Debian's words, from the compiler's own target (aarch64-linux-gnu
# is arm64, arm-linux-gnueabihf armhf), as dpkg-architecture tells it.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                  OUTPUT_VARIABLE qtally_target OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_program(DPKG_ARCHITECTURE_EXECUTABLE dpkg-architecture REQUIRED)
  execute_process(COMMAND ${DPKG_ARCHITECTURE_EXECUTABLE} -t ${qtally_target} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE qtally_debian_architecture OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE qtally_architecture_status)
  if(NOT qtally_architecture_status EQUAL 0 OR qtally_debian_architecture STREQUAL "")
    message(FATAL_ERROR "No Debian architecture for the compiler's target '${qtally_target}'")
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${qtally_debian_architecture})
endif()

include(CPack)
