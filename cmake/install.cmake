# Installation and the Debian package: the four programs, a manual page for
# each (fixdesk6 shares fixdesk's) and the README. Sanitizer builds install
# nothing: their programs need the sanitizer runtimes.
if(FIXDESK_SANITIZE)
  return()
endif()
include(GNUInstallDirs)
# Installing and packaging take the programs as built; they build nothing else.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS fixdesk fixdesk6 fixdesk-sim fixdesk-dump
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(man_out ${PROJECT_BINARY_DIR}/man)
foreach(page fixdesk fixdesk-sim fixdesk-dump)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.1 ${man_out}/${page}.1 @ONLY)
  install(FILES ${man_out}/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
file(WRITE ${man_out}/fixdesk6.1 ".so man1/fixdesk.1\n")
install(FILES ${man_out}/fixdesk6.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME fixdesk)
set(CPACK_PACKAGE_VENDOR "FIXDESK")
set(CPACK_PACKAGE_CONTACT "FIXDESK developers <fixdesk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor for a GPS sensor on a serial line")
set(CPACK_PACKAGE_DESCRIPTION
  "A text-mode windowed monitor of a GPS sensor's fix, position, course,\
 speed and satellites, with a position log, almanac loading and setting of\
 the clock from GPS time; a simulated sensor and a capture decoder.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The screen toolkit and the C++ runtime are linked in; what is left (the C
# library, the terminal and mouse libraries) is found from the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
