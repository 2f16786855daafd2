# What the Windows zip holds (cpack -G ZIP in a Windows build): qtally.exe,
# the manual as plain text, the README and the example board, in one folder
# qtally-<version>-win64, or -win32 for the 32-bit build.

# The manual is the man page set as text, with CR LF line ends for Windows;
# the licence goes in with CR LF too, as LICENSE.txt.
find_program(GROFF_EXECUTABLE groff REQUIRED)
set(qtally_manual ${PROJECT_BINARY_DIR}/qtally.txt)
add_custom_command(
  OUTPUT ${qtally_manual}
  COMMAND sh -c "${GROFF_EXECUTABLE} -man -Tascii -P-cbou \"$0\" | sed 's/$/\\r/' > \"$1\""
          ${PROJECT_SOURCE_DIR}/docs/qtally.1 ${qtally_manual}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/qtally.1
  VERBATIM)

set(qtally_licence ${PROJECT_BINARY_DIR}/LICENSE.txt)
add_custom_command(
  OUTPUT ${qtally_licence}
  COMMAND sh -c "sed 's/$/\\r/' \"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/LICENSE ${qtally_licence}
  DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE
  VERBATIM)

# The example board gets a callers log of the three days up to the build.
set(qtally_example_log ${PROJECT_BINARY_DIR}/example-board/CALLERS.LOG)
add_custom_command(
  OUTPUT ${qtally_example_log}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/example-board
  COMMAND sh -c "\"$0\" > \"$1\"" ${PROJECT_SOURCE_DIR}/examples/make-callers-log.sh
          ${qtally_example_log}
  DEPENDS ${PROJECT_SOURCE_DIR}/examples/make-callers-log.sh
  VERBATIM)
add_custom_target(qtally_windows_docs ALL DEPENDS ${qtally_manual} ${qtally_licence}
                                                  ${qtally_example_log})

install(TARGETS qtally RUNTIME DESTINATION .)
install(FILES ${qtally_manual} ${qtally_licence} README.md CHANGELOG.md docs/callers_log.md
        DESTINATION .)
install(FILES examples/board/qtally.cfg ${qtally_example_log} DESTINATION example-board)

set(CPACK_PACKAGE_NAME qtally)
set(CPACK_PACKAGE_VENDOR "qtally developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Today's Downloads bulletins for a bulletin-board system")
set(CPACK_GENERATOR ZIP)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_PACKAGE_FILE_NAME qtally-${PROJECT_VERSION}-win32)
else()
  set(CPACK_PACKAGE_FILE_NAME qtally-${PROJECT_VERSION}-win64)
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
